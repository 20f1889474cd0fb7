/*
 * Overwrites counts, block fields and stamps at fixed offsets in a header held in memory and
 * leaves its other bytes alone. The data and index setters share setChain() and differ in what
 * they write around it. They and raiseAutoIncrement() throw for a header shorter than the fixed
 * part, while stampUpdateTime() leaves one without an extended part unchanged. The stamp is
 * written as DOS time or Unix seconds, which encodeUpdateTime() picks from the old stamp and the
 * version byte.
 */
#include "tsdb/paradox/HeaderUpdate.h"

#include "tsdb/paradox/LittleEndian.h"
#include "tsdb/paradox/ParadoxTypes.h"
#include "tsdb/paradox/PrimaryIndexBuilder.h"

#include <algorithm>

namespace korvix::px {

namespace {

constexpr std::size_t kFixedPart = 0x58;
constexpr std::size_t kExtendedPart = 0x78;

void requireSize(const std::vector<std::uint8_t>& header, std::size_t size)
{
    if (header.size() < size)
        throw ParadoxError("header too short to update");
}

void setChain(std::vector<std::uint8_t>& h, int blocks)
{
    putLe16(&h[0x0A], blocks);
    putLe16(&h[0x0C], blocks);
    // 1 when there is a block, else 0: three blocks make this function write 3, 3, 1, 3, 3, 0, and
    // no blocks make it write zeros throughout.
    putLe16(&h[0x0E], blocks > 0 ? 1 : 0);
    putLe16(&h[0x10], blocks);
    putLe16(&h[0x3A], blocks);
    putLe16(&h[0x4D], 0);
}

bool hasExtendedPart(const std::vector<std::uint8_t>& h)
{
    const int type = h[0x04];
    const int version = h[0x39];
    return version >= 5 && (type == 0 || type == 2 || type == 3 || type == 5 || type == 6 || type == 8)
           && h.size() >= kExtendedPart;
}

}  // namespace

void HeaderUpdate::setDataLayout(std::vector<std::uint8_t>& header, std::uint32_t records, int blocks)
{
    requireSize(header, kFixedPart);
    putLe32(&header[0x06], records);
    setChain(header, blocks);
}

void HeaderUpdate::setIndexLayout(std::vector<std::uint8_t>& header, const BuiltIndex& index)
{
    requireSize(header, kFixedPart);
    putLe32(&header[0x06], index.entryCount);
    setChain(header, index.blockCount);
    putLe16(&header[0x1E], index.rootBlock);
    header[0x20] = static_cast<std::uint8_t>(index.levels);
}

void HeaderUpdate::raiseAutoIncrement(std::vector<std::uint8_t>& header, std::uint32_t highest)
{
    requireSize(header, kFixedPart);
    // Never lowers the stored value: 500 stays 500 when the highest is 120.
    putLe32(&header[0x49], std::max(getLe32(&header[0x49]), highest));
}

void HeaderUpdate::stampUpdateTime(std::vector<std::uint8_t>& header, std::time_t now)
{
    if (!hasExtendedPart(header))
        return;
    putLe32(&header[0x60], encodeUpdateTime(getLe32(&header[0x60]), header[0x39], now));
}

bool HeaderUpdate::looksLikeDosTime(std::uint32_t value)
{
    const unsigned date = value >> 16;
    const unsigned time = value & 0xFFFF;
    const unsigned month = (date >> 5) & 0x0F;
    const unsigned day = date & 0x1F;
    const unsigned hour = time >> 11;
    const unsigned minute = (time >> 5) & 0x3F;
    const unsigned halfSeconds = time & 0x1F;
    // Five bits cap the day at 31, but month lengths are not checked, so 31 February passes. Zero
    // fails for its month.
    return month >= 1 && month <= 12 && day >= 1 && hour < 24 && minute < 60 && halfSeconds < 30;
}

std::uint32_t HeaderUpdate::dosTime(std::time_t now)
{
    std::tm t{};
    localtime_r(&now, &t);
    // The year has seven bits counted from 1980, so 2107 is the last that fits.
    const int year = std::clamp(t.tm_year + 1900, 1980, 2107);
    const std::uint32_t date = std::uint32_t(year - 1980) << 9 | std::uint32_t(t.tm_mon + 1) << 5
                               | std::uint32_t(t.tm_mday);
    // Seconds are stored halved: 13:45:31 packs as 13, 45 and 15. A leap second of 60 counts as
    // 59.
    const std::uint32_t time = std::uint32_t(t.tm_hour) << 11 | std::uint32_t(t.tm_min) << 5
                               | std::uint32_t(std::min(t.tm_sec, 59) / 2);
    return date << 16 | time;
}

std::uint32_t HeaderUpdate::encodeUpdateTime(std::uint32_t previous, int fileVersion, std::time_t now)
{
    // Only the DOS engine (4.x files) wrote DOS stamps; their values read as
    // Unix seconds fall before any Windows engine existed (1995).
    constexpr std::uint32_t kWindowsEngineEpoch = 788918400;  // 1995-01-01
    // Zero needs its own test, since looksLikeDosTime() rejects it.
    const bool dos = fileVersion <= 9
                     && (previous == 0 || (previous < kWindowsEngineEpoch && looksLikeDosTime(previous)));
    if (dos)
        return dosTime(now);
    // A time before 1970 becomes 0, and one past 32 bits stays at the maximum instead of wrapping.
    return static_cast<std::uint32_t>(std::clamp<std::time_t>(now, 0, 0xFFFFFFFF));
}

}  // namespace korvix::px
