#pragma once

namespace esteira::station {

// Rounds a weight in kilograms to the gram (3 decimals), halves away from zero as written in
// decimals: 0.5005 is 0.501 although its binary value lies a hair below the half. The one rule
// for every weight and tare the station compares, records or prints.
double ArredondarKg(double valor);

}  // namespace esteira::station
