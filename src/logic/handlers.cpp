// The seven button handlers. Every step that can fail comes before the first change.
#include "logic/handlers.h"

#include "logic/numbers/product.h"
#include "logic/quotient.h"
#include "logic/result_form.h"
#include "logic/result_size.h"

#include <cassert>
#include <stdexcept>
#include <string>

namespace {

void store_operation(calculator_state& calc, operation_name name)
{
    shared_number number = calc.e.read_number();
    calc.first_num = std::move(number);
    calc.operation = name;
    calc.e.delete_all();
}

mpz_class whole_result(operation_name name, const mpz_class& first, const mpz_class& second)
{
    switch (name) {
    case operation_name::add:
        return first + second;
    case operation_name::minus:
        return first - second;
    case operation_name::multiply:
        return product(first, second);
    case operation_name::division:
        break;
    }
    throw std::logic_error("not a whole-number operation");
}

} // namespace

void button_click(calculator_state& calc, int num)
{
    assert(num >= 0 && num <= 9);
    // A digit after a number's form is again a number's form, except after "0".
    if (const mpz_class* held = calc.e.number(); held && *held != 0) {
        calc.e.append_digit_to_number(static_cast<unsigned>(num));
        return;
    }
    calc.e.append_digit(static_cast<unsigned>(num));
}

void button_clear(calculator_state& calc)
{
    calc.e.delete_all();
}

void button_plus(calculator_state& calc)
{
    store_operation(calc, operation_name::add);
}

void button_minus(calculator_state& calc)
{
    store_operation(calc, operation_name::minus);
}

void button_multiply(calculator_state& calc)
{
    store_operation(calc, operation_name::multiply);
}

void button_division(calculator_state& calc)
{
    store_operation(calc, operation_name::division);
}

void button_equal(calculator_state& calc)
{
    if (!calc.operation)
        throw std::logic_error("no operation pending");
    const shared_number second = calc.e.read_number();
    check_result_size(*calc.operation, calc.first_num, second);
    if (*calc.operation == operation_name::division) {
        const std::string total = quotient_form(quotient(calc.first_num, second));
        calc.e.delete_all();
        calc.e.insert_at_start(total);
        return;
    }
    mpz_class total = whole_result(*calc.operation, calc.first_num, second);
    calc.e.delete_all();
    calc.e.insert_number_at_start(std::move(total));
}
