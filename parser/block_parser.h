// The block grammar's entry, for the front end.
#pragma once

namespace Halvo::TolvStandard::BlockParser {

// Parses the parse context's text as one NC block, reporting it into the parse context's block
// target: 0 when the text is one valid block; 1 after a syntax error; 2 when the parse stack was
// full or the host allocator had no argument list. On 1 and 2 the error message is in the parse
// context and BlockScanner has been flushed.
int Run();

}  // namespace Halvo::TolvStandard::BlockParser
