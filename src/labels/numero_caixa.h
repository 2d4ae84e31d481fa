#pragma once

#include <QString>

namespace esteira::labels {

// A number formatted with a numeric picture: "0" a digit shown always, "#" a digit shown when
// significant, "." the decimal separator, "," thousands grouping, text in single or double
// quotes and any other character copied where it stands, ";" separating the pictures for
// positive, negative and zero values. Output uses the workstation format (grouping ".",
// decimals ",").
QString formatarNumeroPicture(double valor, const QString& picture);

}  // namespace esteira::labels
