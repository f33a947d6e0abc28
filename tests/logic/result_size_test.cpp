#include "fake_display.h"

#include "logic/handlers.h"
#include "logic/result_size.h"

#include <gtest/gtest.h>

#include <fstream>
#include <stdexcept>
#include <string>
#include <sys/resource.h>

namespace {

constexpr std::size_t mib = std::size_t{1} << 20;
constexpr std::size_t plenty = std::size_t{1} << 62;

// Operands by their size in bits, with the memory to spare; the numbers are never made.
struct size_case {
    const char* name;
    operation_name operation;
    std::size_t first_bits;
    std::size_t second_bits;
    std::size_t spare;
    const char* refused; // what the failure says, or nothing
};

void PrintTo(const size_case& c, std::ostream* os)
{
    *os << c.name;
}

constexpr std::size_t most = most_result_bits;
constexpr std::size_t billion_digits = 3'321'928'095; // bits

const size_case size_cases[] = {
    {"sum_up_to_the_longest", operation_name::add, most - 1, 1, plenty, nullptr},
    {"sum_beyond_the_longest", operation_name::minus, 1, most, plenty, "too long"},
    {"product_beyond_the_longest", operation_name::multiply, most / 2, most / 2 + 1, plenty,
     "too long"},
    {"quotient_is_never_refused", operation_name::division, most + 64, 1, 0, nullptr},
    // A billion digits need 415 MB for the sum, and more for the product.
    {"sum_within_memory", operation_name::add, billion_digits, 10, 600 * mib, nullptr},
    {"sum_beyond_memory", operation_name::add, 10, billion_digits, 300 * mib, "memory"},
    {"product_beyond_memory", operation_name::multiply, billion_digits / 2, billion_digits / 2,
     600 * mib, "memory"},
    {"product_within_memory", operation_name::multiply, billion_digits / 2, billion_digits / 2,
     8192 * mib, nullptr},
};

class result_size : public testing::TestWithParam<size_case> {};

TEST_P(result_size, refused_from_the_operands_sizes)
{
    const size_case& c = GetParam();
    try {
        check_result_size(c.operation, c.first_bits, c.second_bits, c.spare);
        EXPECT_EQ(c.refused, nullptr) << "not refused";
    } catch (const std::exception& failure) {
        ASSERT_NE(c.refused, nullptr) << failure.what();
        EXPECT_NE(std::string(failure.what()).find(c.refused), std::string::npos) << failure.what();
    }
}

INSTANTIATE_TEST_SUITE_P(handlers, result_size, testing::ValuesIn(size_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// A product's estimate covers at least its result.
TEST(result_size, a_product_needs_at_least_its_result)
{
    for (const std::size_t bits : {std::size_t{1} << 20, std::size_t{1} << 28, billion_digits}) {
        const std::size_t product = result_bytes(operation_name::multiply, bits, bits);
        EXPECT_GE(product, 2 * bits / 8);
    }
}

std::size_t address_space_in_use()
{
    std::ifstream statm("/proc/self/statm");
    std::size_t pages = 0;
    statm >> pages;
    return pages * 4096;
}

// Under an address-space limit, a product that would not fit is refused before any work, as a
// failed press: nothing changes and one line says it is memory.
TEST(result_size, refused_for_memory_changes_nothing)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizers map more address space than any limit leaves";
#else
    fake_display display;
    calculator_state calc{display};
    button_click(calc, 2);
    button_multiply(calc);
    mpz_class first_num;
    mpz_setbit(first_num.get_mpz_t(), (std::size_t{1} << 30) - 1); // 128 MiB
    calc.first_num = first_num;
    button_click(calc, 3);

    rlimit before{};
    ASSERT_EQ(getrlimit(RLIMIT_AS, &before), 0);
    rlimit tight = before;
    tight.rlim_cur = address_space_in_use() + 96 * mib;
    ASSERT_EQ(setrlimit(RLIMIT_AS, &tight), 0);
    std::string said;
    try {
        button_equal(calc);
    } catch (const std::exception& failure) {
        said = failure.what();
    }
    setrlimit(RLIMIT_AS, &before);
    EXPECT_NE(said.find("memory"), std::string::npos) << said;
    EXPECT_EQ(said.find('\n'), std::string::npos);
    EXPECT_EQ(display.shown, "3");
    EXPECT_EQ(calc.first_num, first_num);
    EXPECT_EQ(calc.operation, operation_name::multiply);
    // With the memory back, the same press works.
    button_equal(calc);
    EXPECT_EQ(calc.e.read_number(), first_num * 3);
#endif
}

} // namespace
