// The most memory product() takes at once, beside what product_bytes says it may take.
//
// Every block GMP asks for goes through counting memory functions, so that the peak of the
// bytes held (the result and the transform's scratch, which come from GMP's functions) is exact;
// beside it the rise of the process's resident peak (VmHWM, reset before each product) counts
// what GMP's functions do not see, the C library's small blocks, at the price of counting only
// the pages touched.
//
//     product_memory [--program-memory] [threads] [digits ...]
//
// prints one row for each length (10^6, 10^7, 5·10^7 and 10^8 digits unless given) and shape:
// by as long, squared, by twice as long, and by a tenth and a thousandth as long. With
// --program-memory GMP's blocks come from the program's own memory functions (number_memory),
// each block of 2 MiB or more counted as the whole huge pages it maps, as an address-space limit
// counts it.
#include "logic/numbers/number_memory.h"
#include "logic/numbers/product.h"

#include "counted_memory.h"

#include <gmpxx.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

// A field of /proc/self/status in kB, as bytes.
long long status_bytes(const std::string& field)
{
    std::ifstream status("/proc/self/status");
    std::string name;
    while (status >> name) {
        long long kib = 0;
        if (name == field + ":" && status >> kib)
            return kib * 1024;
        status.ignore(1 << 20, '\n');
    }
    return -1;
}

// The resident peak starts again from what is resident now.
void reset_resident_peak()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

// A random number of about that many digits, its limbs all set.
mpz_class factor(std::size_t digits, gmp_randclass& random)
{
    const std::size_t bits = std::max<std::size_t>(64, digits * 3321928 / 1000000);
    mpz_class x = random.get_z_bits(bits);
    mpz_setbit(x.get_mpz_t(), bits - 1);
    return x;
}

struct shape {
    const char* name;
    std::size_t divisor; // the second factor has digits / divisor digits; 0: the first squared
    bool twice;          // the second factor twice as long as the first
};

double mb(long long bytes)
{
    return static_cast<double>(bytes) / 1e6;
}

} // namespace

int main(int argc, char** argv)
{
    int arg = 1;
    const bool program_memory = arg < argc && std::strcmp(argv[arg], "--program-memory") == 0;
    if (program_memory) {
        ++arg;
        use_number_memory();
    }
    const unsigned threads = arg < argc ? static_cast<unsigned>(std::atoi(argv[arg++])) : 1;
    std::vector<std::size_t> lengths;
    for (int i = arg; i < argc; ++i)
        lengths.push_back(static_cast<std::size_t>(std::atof(argv[i])));
    if (lengths.empty())
        lengths = {1'000'000, 10'000'000, 50'000'000, 100'000'000};
    const shape shapes[] = {{"by as long", 1, false},
                            {"squared", 0, false},
                            {"by twice", 1, true},
                            {"by a tenth", 10, false},
                            {"by 1/1000", 1000, false}};

    counted_memory::start(program_memory);
    gmp_randclass random(gmp_randinit_default);
    random.seed(1);
    std::printf("threads %u, %s\n", threads,
                program_memory ? "the program's memory" : "the C library's memory");
    std::printf("%-12s %-11s %10s %10s %10s %7s %10s %7s\n", "digits", "second", "result MB",
                "peak MB", "bound MB", "ratio", "VmHWM+ MB", "ratio");
    for (const std::size_t digits : lengths)
        for (const shape& s : shapes) {
            const mpz_class a = factor(digits, random);
            const mpz_class other =
                s.divisor ? factor(s.twice ? 2 * digits : digits / s.divisor, random) : 0;
            const mpz_class& b = s.divisor ? other : a;
            const std::size_t bound =
                product_bytes(mpz_sizeinbase(a.get_mpz_t(), 2), mpz_sizeinbase(b.get_mpz_t(), 2));
            return_number_memory();
            const long long before = counted_memory::restart_peak();
            reset_resident_peak();
            const long long resident = status_bytes("VmRSS");
            long long result_bytes = 0;
            {
                const mpz_class result = product(a, b, threads);
                result_bytes = static_cast<long long>(mpz_size(result.get_mpz_t()) * 8);
            }
            const long long peak = counted_memory::most - before;
            const long long resident_rise = status_bytes("VmHWM") - resident;
            std::printf("%-12zu %-11s %10.1f %10.1f %10.1f %7.3f %10.1f %7.3f\n", digits, s.name,
                        mb(result_bytes), mb(peak), mb(static_cast<long long>(bound)),
                        static_cast<double>(peak) / static_cast<double>(bound), mb(resident_rise),
                        static_cast<double>(resident_rise) / static_cast<double>(bound));
            std::fflush(stdout);
        }
    return 0;
}
