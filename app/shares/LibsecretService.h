#pragma once

#include "app/shares/SecretService.h"

namespace korvix {

// The Secret Service through libsecret: the service to install.
const SecretService& LibsecretService();

}  // namespace korvix
