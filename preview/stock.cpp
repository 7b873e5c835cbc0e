// The simulated stock (placeholder: cuts nothing yet).
#include "stock.h"

namespace Halvo::Preview {

void StockBuilder::Moved(const Move&) {}

Stock StockBuilder::Finish(const Summary&) {
  Stock stock;
  stock.tool = tool_;
  return stock;
}

}  // namespace Halvo::Preview
