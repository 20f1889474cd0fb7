#pragma once

#include "tsdb/DataError.h"

#include <QString>
#include <exception>

namespace korvix {

// What a command prints for a failure: a data error's description, any other
// error's text.
inline QString ErrorDescription(const std::exception& e)
{
    if (const auto* data = dynamic_cast<const tsdb::DataError*>(&e))
        return data->description();
    return QString::fromLocal8Bit(e.what());
}

}  // namespace korvix
