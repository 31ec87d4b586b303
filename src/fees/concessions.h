#pragma once
// Monthly fee offers: half, free or any share in basis points off one month's charge. Offers only
// grow, are always computed from the undiscounted fee, round up to a whole minor unit in the
// institute's favour, and never take the fee below what was already paid.
#include <cstdint>

#include "core/result.h"
#include "db/repository.h"

namespace quill {

// The amount still owed after `basis_points` off `base`, rounded up to a whole minor unit.
std::int64_t offer_amount(std::int64_t base, std::int64_t basis_points);

// applyFeeOffer: {studentId, classId, month, reason, discountBasisPoints | offer,
// monthlyFeeMinor?, currency?} -> the charge after the offer.
[[nodiscard]] OpResult apply_fee_offer(Repository& repository, const Json& input);

}  // namespace quill
