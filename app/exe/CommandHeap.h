#pragma once

namespace korvix {

// Readies the process's heap for a command's run, which builds its grids
// of tens of thousands of small texts and cells in one go and frees them at
// the process's end: room for them is taken at once and backed by huge
// pages where the system offers them on request, so that their first touch
// costs a fault per 2 MB instead of one per 4 KB page (a month's Cpk run
// took about 5 600 faults, a tenth of its time). Nothing changes when the
// system refuses; the memory is the process's own as ever.
void prepareCommandHeap();

}  // namespace korvix
