#pragma once
// Receipt documents: built once when a payment is recorded and stored with it, so later changes of
// names, fees, settings or design never change an issued receipt; found again by the payment id,
// the receipt number or the receipt code printed as a QR code.
#include <expected>
#include <string>
#include <string_view>

#include "core/result.h"
#include "db/repository.h"

namespace quill {

inline constexpr std::string_view kReceiptCodePrefix = "ULVARA-RECEIPT:1:";

// Completes a receipt document in place: institute block, design snapshot, fee breakdown from the
// charge row read before the payment, and the receipt code.
[[nodiscard]] std::expected<void, std::string> build_receipt(const Repository& repository, Json& document, const Json& charge);

// The stored receipt of a payment with what is computed at each read (voided, late, a missing qr).
[[nodiscard]] OpResult get_payment_receipt(const Repository& repository, std::string_view payment_id);

// getReceipt: {id} -> the receipt.
[[nodiscard]] OpResult get_receipt(Repository& repository, const Json& input);
// lookupReceipt: {code} -> the receipt, by receipt code or receipt number.
[[nodiscard]] OpResult lookup_receipt(Repository& repository, const Json& input);

}  // namespace quill
