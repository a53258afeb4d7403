/*
 * Defines the process-wide facade pointer, which starts out null.
 */
#include "kaframework/core/ApplicationFacade.h"

namespace KaF {

std::shared_ptr<ApplicationFacade> ApplicationFacade::shared;

} // namespace KaF
