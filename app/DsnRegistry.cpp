#include "app/DsnRegistry.h"
