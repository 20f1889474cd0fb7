#pragma once

#include "tsdb/paradox/LanguageDrivers.h"
#include "tsdb/paradox/TableWriter.h"

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

namespace korvix::px {

// Builds the headers of a new 5.x/7.x table as the Windows engine lays them
// out (4.x+ DB layout), with no blocks yet: the writer fills in the counts.
// A header is 2048 bytes, or the next multiple of 2048 when the field
// descriptors and names of a wide table need more. Throws ParadoxError for a
// definition the format cannot hold.
class NewTableHeader {
public:
    // The driver for a code page: 437/850 "ascii", 1252 "ANSII850", 936
    // "china", HP Roman-8 "BLROM800" (pairs seen in engine-made tables);
    // throws for others.
    static LanguageDriver driverFor(int codePage);
    // Checks the definition and returns the fields with their descriptor sizes. A
    // block size of 0 passes; blockSizeKbFor() resolves it.
    static std::vector<Field> normalizedFields(const TableDefinition& definition);
    // The block sizes (KB) written for a file version: those seen in
    // engine-made tables of it, ascending.
    static std::vector<int> supportedBlockSizesKb(int fileVersion);
    // The smallest supported block size of at least `atLeastKb` that holds one
    // record of `definition` (its own block size is ignored); throws ParadoxError
    // naming the record size when even the largest is too small.
    static int blockSizeKbFor(const TableDefinition& definition, int atLeastKb = 1);

    static std::vector<std::uint8_t> buildDb(const TableDefinition& definition, const std::string& tableName,
                                             const LanguageDriver& driver, std::time_t now);
    // `dbChangeCount`: the data file's byte 2D, which the index copies.
    static std::vector<std::uint8_t> buildPx(const TableDefinition& definition, const std::string& indexName,
                                             const LanguageDriver& driver, int dbChangeCount);

    // Headers are whole multiples of this; word 02 caps them below 64 KB.
    static constexpr int kHeaderUnit = 2048;
    static constexpr int kMaxHeaderSize = 0xFFFF / kHeaderUnit * kHeaderUnit;
    // Byte 2D of a new table: the engine uses a primary index only from 2 on.
    static constexpr int kInitialChangeCount = 2;
};

}  // namespace korvix::px
