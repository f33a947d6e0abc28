// The seven button handlers. Every step that can fail comes before the first change.
#include "logic/handlers.h"

#include "logic/number_rule.h"
#include "logic/quotient.h"
#include "logic/result_form.h"
#include "logic/result_size.h"

#include <cassert>
#include <stdexcept>
#include <string>

namespace {

void store_operation(calculator_state& calc, operation_name name)
{
    mpz_class number = read_whole_number(calc.e.text());
    calc.first_num = std::move(number);
    calc.operation = name;
    calc.e.delete_all();
}

std::string compute(operation_name name, const mpz_class& first, const mpz_class& second)
{
    switch (name) {
    case operation_name::add:
        return whole_form(mpz_class(first + second));
    case operation_name::minus:
        return whole_form(mpz_class(first - second));
    case operation_name::multiply:
        return whole_form(mpz_class(first * second));
    case operation_name::division:
        return quotient_form(quotient(first, second));
    }
    throw std::logic_error("unknown operation");
}

} // namespace

void button_click(calculator_state& calc, int num)
{
    assert(num >= 0 && num <= 9);
    std::string current = calc.e.text();
    calc.e.delete_all();
    current += static_cast<char>('0' + num);
    calc.e.insert_at_start(current);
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
    const mpz_class second = read_whole_number(calc.e.text());
    check_result_size(*calc.operation, calc.first_num, second);
    const std::string total = compute(*calc.operation, calc.first_num, second);
    calc.e.delete_all();
    calc.e.insert_at_start(total);
}
