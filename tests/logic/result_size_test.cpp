#include "fake_display.h"

#include "logic/handlers.h"
#include "logic/numbers/number_memory.h"
#include "logic/result_size.h"
#include "logic/threads/parallel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <new>
#include <stdexcept>
#include <string>
#include <sys/mman.h>
#include <sys/resource.h>
#include <thread>
#include <vector>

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

// The window's field, which holds a result as its number and prints it only when asked: a long
// product made under a limit is not printed there.
class number_field : public fake_display {
public:
    std::string text() const override { return held ? whole_form(*held) : shown; }
    void insert_number_at_start(mpz_class number) override
    {
        shown.clear();
        held = std::move(number);
    }
};

// Under an address-space limit, a product that would not fit is refused before any work, as a
// failed press: nothing changes and one line says it is memory.
TEST(result_size, refused_for_memory_changes_nothing)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizers map more address space than any limit leaves";
#else
    // The field holds the result as its number: its 3·10^8 digits are not printed, nor read.
    number_field display;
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

// "first * 3" pending, first a number of the given bytes.
mpz_class pending_product(calculator_state& calc, std::size_t bytes)
{
    button_click(calc, 2);
    button_multiply(calc);
    mpz_class first;
    mpz_setbit(first.get_mpz_t(), bytes * 8 - 1);
    calc.first_num = first;
    button_click(calc, 3);
    return first;
}

// What "=" says when it fails; a failure inside the arithmetic, not foreseen by the check before
// it, is named as such.
std::string failure_of_equal(calculator_state& calc)
{
    try {
        button_equal(calc);
    } catch (const std::bad_alloc&) {
        return "bad_alloc: not refused before the work, failed inside it";
    } catch (const std::exception& failure) {
        return failure.what();
    }
    return {};
}

// Long numbers in the program's blocks, none kept at the start, and an address-space limit
// (ulimit -v) set beside what the process has mapped, lifted again at the end. The limits are
// relative, so that the sanitizers' own mappings do not count.
class address_space_limit : public testing::Test {
protected:
    void SetUp() override
    {
        use_number_memory();
        return_number_memory();
        ASSERT_EQ(getrlimit(RLIMIT_AS, &before), 0);
        if (memory_to_spare() < 1024 * mib)
            GTEST_SKIP() << "less than 1 GB free: too little to tell what a limit leaves";
    }
    void TearDown() override
    {
        lift();
        return_number_memory();
    }

    // Room beside what is mapped now.
    void leave(std::size_t room)
    {
        rlimit tight = before;
        tight.rlim_cur = address_space_in_use() + room;
        ASSERT_EQ(setrlimit(RLIMIT_AS, &tight), 0);
    }
    void lift() { setrlimit(RLIMIT_AS, &before); }

    rlimit before{};
};

// Address space held elsewhere in the process (libraries, thread stacks), all of it
// counted by the limit though none of it is in use.
class reserved_space {
public:
    explicit reserved_space(std::size_t length)
        : length(length), start(mmap(nullptr, length, PROT_NONE,
                                     MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0))
    {
    }
    ~reserved_space()
    {
        if (start != MAP_FAILED)
            munmap(start, length);
    }
    reserved_space(const reserved_space&) = delete;
    reserved_space& operator=(const reserved_space&) = delete;
    bool held() const { return start != MAP_FAILED; }

private:
    std::size_t length;
    void* start;
};

// The limit is far above what the product may need, but beside what is mapped it leaves less
// than even the product's result: the product is refused before the work, not accepted to fail
// inside the arithmetic (or, on FLINT's threads, to end the program).
TEST_F(address_space_limit, refused_for_what_is_left_beside_what_is_mapped)
{
    const reserved_space mapped(std::size_t{1} << 30);
    ASSERT_TRUE(mapped.held());
    number_field display;
    calculator_state calc{display};
    const mpz_class first = pending_product(calc, 16 * mib);
    // Within the limit, were what is mapped not counted.
    ASSERT_LT(result_bytes(operation_name::multiply, 16 * mib * 8, 2), 512 * mib);

    leave(8 * mib);
    const std::string said = failure_of_equal(calc);
    lift();
    EXPECT_EQ(said.rfind("not enough memory", 0), 0u) << said;
    EXPECT_EQ(said.find('\n'), std::string::npos) << said;
    EXPECT_EQ(display.shown, "3");
    EXPECT_FALSE(display.held);
    EXPECT_EQ(calc.first_num, first);
    EXPECT_EQ(calc.operation, operation_name::multiply);
}

// Long presses leave blocks kept for reuse, which the limit counts as mapped. A product that fits
// once they are given back is made, not refused for the room they hold.
TEST_F(address_space_limit, kept_blocks_go_back_before_a_product_is_refused)
{
    number_field display;
    calculator_state calc{display};
    const mpz_class first = pending_product(calc, 16 * mib);
    {
        std::vector<mpz_class> earlier(9);
        for (mpz_class& number : earlier)
            mpz_setbit(number.get_mpz_t(), 20 * mib * 8 - 1);
    }
    const std::size_t kept = kept_number_memory();
    ASSERT_GE(kept, 180 * mib);
    // Less room than the product may need, and more than twice that with the kept blocks.
    const std::size_t needed = result_bytes(operation_name::multiply, 16 * mib * 8, 2);
    const std::size_t room = 48 * mib;
    ASSERT_LT(room, needed);
    ASSERT_GT(room + kept, 2 * needed);

    leave(room);
    const std::string said = failure_of_equal(calc);
    lift();
    EXPECT_EQ(said, "");
    ASSERT_TRUE(display.held);
    EXPECT_EQ(*display.held, first * 3);
}

// A sum or difference takes its result's limbs and no more: under a limit that leaves room for
// that and the margin kept back, "+" and "-" on a number of 40 MiB are made, not refused as
// needing more memory than there is. The room is far less than eight times the result.
TEST_F(address_space_limit, long_sums_that_fit_are_made)
{
    for (const bool minus : {false, true}) {
        number_field display;
        calculator_state calc{display};
        button_click(calc, 3);
        minus ? button_minus(calc) : button_plus(calc);
        mpz_class first;
        mpz_setbit(first.get_mpz_t(), 40 * mib * 8 - 1);
        calc.first_num = first;
        button_click(calc, 3);

        leave(192 * mib);
        const std::string said = failure_of_equal(calc);
        lift();
        EXPECT_EQ(said, "") << (minus ? "minus" : "plus");
        ASSERT_TRUE(display.held) << (minus ? "minus" : "plus");
        const mpz_class expected = minus ? mpz_class(first - 3) : mpz_class(first + 3);
        EXPECT_EQ(*display.held, expected);
    }
}

// GMP's blocks of a few kilobytes and more failing on every thread but the one that armed them,
// as memory runs out under one part of work spread over the pool while the others' are made.
// Every other block comes from the memory functions GMP had before.
struct gmp_functions {
    void* (*allocate)(std::size_t) = nullptr;
    void* (*reallocate)(void*, std::size_t, std::size_t) = nullptr;
    void (*release)(void*, std::size_t) = nullptr;
};
gmp_functions before_failing;
std::atomic<bool> others_fail{false};
std::thread::id arming_thread;

bool fails_here(std::size_t size)
{
    return others_fail && size >= 4096 && std::this_thread::get_id() != arming_thread;
}

void* failing_elsewhere(std::size_t size)
{
    if (fails_here(size))
        throw std::bad_alloc();
    return before_failing.allocate(size);
}

void* reallocate_failing_elsewhere(void* block, std::size_t old_size, std::size_t new_size)
{
    if (fails_here(new_size))
        throw std::bad_alloc();
    return before_failing.reallocate(block, old_size, new_size);
}

// "=" reads a typed operand of 400,000 digits in parts on the pool's threads. When a part there
// runs out of memory, the press fails as out of memory, which the window says, and changes
// nothing; it must not go on with that part's digits unread and show a wrong product.
TEST(result_size, memory_failing_in_a_part_on_another_thread_fails_the_press)
{
    if (core_count() < 2)
        GTEST_SKIP() << "one core: a long number is read on the press's own thread";
    fake_display display;
    calculator_state calc{display};
    button_click(calc, 3);
    button_multiply(calc);
    const std::string typed = std::string(200'000, '9') + std::string(200'000, '7');
    display.type(typed);

    arming_thread = std::this_thread::get_id();
    mp_get_memory_functions(&before_failing.allocate, &before_failing.reallocate,
                            &before_failing.release);
    mp_set_memory_functions(failing_elsewhere, reallocate_failing_elsewhere,
                            before_failing.release);
    others_fail = true;
    std::string failure = "not failed";
    try {
        button_equal(calc);
    } catch (const std::bad_alloc&) {
        failure.clear();
    } catch (const std::exception& other) {
        failure = other.what();
    }
    others_fail = false;
    mp_set_memory_functions(before_failing.allocate, before_failing.reallocate,
                            before_failing.release);
    EXPECT_EQ(failure, "");
    EXPECT_TRUE(display.shown == typed) << display.shown.substr(0, 40);
    EXPECT_EQ(calc.first_num, 3);
    EXPECT_EQ(calc.operation, operation_name::multiply);
}

} // namespace
