#pragma once

#include <QString>
#include <optional>

// Strict number reading for controller messages: only what a controller can mean by a number.
// Nothing here accepts "nan", "inf", exponents or hexadecimal, so a garbled message cannot turn
// into a surprising value.
namespace esteira::devices::protocolos {

// Whether texto is one or more of "0" to "9" and nothing else.
bool somenteDigitos(const QString& texto);

// An integer written as digits with an optional leading sign, blanks around it allowed;
// nullopt for anything else, and for a value outside 64 bits.
std::optional<qint64> lerInteiro(const QString& texto);

// A number in the workstation's format ("12,34", "1.234,5", "-3"); nullopt when it is none.
std::optional<double> lerNumeroRegional(const QString& texto);

// A number written back as the workstation writes it: shortest form, decimal comma.
QString escreverNumero(double valor);

}  // namespace esteira::devices::protocolos
