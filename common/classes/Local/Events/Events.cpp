/*
 * Builds the two events that have constructors; their strings are copied, so an event does not
 * depend on the poster's buffers.
 */
#include "common/classes/Local/Events/Events.h"

namespace Events {

Purchase::Purchase(int amount_, bool saleActive_, int dollars_, const std::string& productId_,
                   const std::string& source_)
    : amount(amount_), saleActive(saleActive_), dollars(dollars_), productId(productId_), source(source_) {}

PurchaseReason::PurchaseReason(const std::string& reason_, const std::string& pack_, int numberOfPacks_)
    : reason(reason_), pack(pack_), numberOfPacks(numberOfPacks_) {}

} // namespace Events
