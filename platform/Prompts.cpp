/*
 * Defines the koldan.prompts category that question logging uses.
 */
#include "platform/Prompts.h"

namespace koldan {

Q_LOGGING_CATEGORY(lcPrompts, "koldan.prompts")

} // namespace koldan
