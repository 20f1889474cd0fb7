#include "app/MFunction.h"
