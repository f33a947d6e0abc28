// The longest whole-number result the calculator computes: as long as memory holds it, checked
// before the work starts.
#pragma once

#include "logic/calculator_state.h"

#include <gmpxx.h>

#include <climits>
#include <cstddef>

// GMP counts a number's limbs in an int: no longer number can be held, whatever the memory.
inline constexpr std::size_t most_result_bits = std::size_t{INT_MAX} * GMP_NUMB_BITS;

// The bytes that making the result of operands of these sizes may take at most: the result, and
// for a product the working space of its multiplication. A quotient is a double and takes none.
std::size_t result_bytes(operation_name name, std::size_t first_bits, std::size_t second_bits);

// The bytes this process can still take: the least of what the system has available, what its
// address-space limit leaves and what its control group's memory limit leaves, with a margin
// kept back so that the system never runs out and ends the program.
std::size_t memory_to_spare();

// Throws std::length_error when the operands' sizes allow a result longer than most_result_bits,
// and std::runtime_error, naming memory, when it may take more than spare bytes.
void check_result_size(operation_name name, std::size_t first_bits, std::size_t second_bits,
                       std::size_t spare);
// The same for these operands, with memory_to_spare() read only for a result that may take more
// than a few megabytes.
void check_result_size(operation_name name, const mpz_class& first, const mpz_class& second);

// The memory that making the result of operands of these sizes takes, made ready while the
// window waits for "=" (prepare_product_memory for a product; a sum's or difference's result
// block): the press then meets no fresh pages. Nothing for a quotient, or where the memory is
// not there.
void prepare_result_memory(operation_name name, std::size_t first_bits,
                           std::size_t second_bits) noexcept;
