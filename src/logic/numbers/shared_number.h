// A whole number whose copies share its limbs: a long operand is stored, shown and kept for the
// next press without a copy of it, which for ten million digits costs the faults of 4 MiB of
// fresh memory, more than the press itself.
#pragma once

#include <gmpxx.h>

#include <memory>
#include <utility>

class shared_number {
public:
    shared_number() = default; // 0
    // Implicit, as mpz_class's own copies are: a number taken as it is.
    shared_number(mpz_class value) : held(std::make_shared<const mpz_class>(std::move(value))) {}

    const mpz_class& value() const { return held ? *held : zero(); }
    operator const mpz_class&() const { return value(); }

    template <typename T>
    friend bool operator==(const shared_number& a, const T& b)
    {
        return a.value() == b;
    }
    friend bool operator==(const shared_number& a, const shared_number& b)
    {
        return a.value() == b.value();
    }

private:
    static const mpz_class& zero()
    {
        static const mpz_class value = 0;
        return value;
    }

    std::shared_ptr<const mpz_class> held; // none for 0
};
