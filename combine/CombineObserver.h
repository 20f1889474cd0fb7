#pragma once

#include "app/RunObserver.h"

namespace korvix::combine {

// A combining's window: "&Run", "&Close Me" and "&Get TP" are disabled while
// it runs.
class CombineObserver : public RunObserver {};

}  // namespace korvix::combine
