// Blocks built by hand for the preview's own tests, as the plug-in would report them: a line of
// words such as "G1 X5 F100", G and M codes as codes, every other word its letter with a constant;
// a ';' ends the words.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "model.h"

namespace Halvo::Preview::Testing {

inline Block BlockOf(int64_t line, const std::string& text) {
  Block block;
  block.line = line;
  block.text = text;
  std::istringstream in(text);
  std::string word;
  while (in >> word) {
    if (word[0] == ';') break;
    Item item;
    item.name = word.substr(0, 1);
    if (word[0] == 'G' || word[0] == 'M') {
      item.name = word;
    } else {
      Node node;
      node.kind = Node::Kind::kReal;
      node.number = std::strtod(word.c_str() + 1, nullptr);
      item.value = static_cast<int>(block.nodes.size());
      block.nodes.push_back(node);
    }
    block.items.push_back(item);
  }
  return block;
}

}  // namespace Halvo::Preview::Testing
