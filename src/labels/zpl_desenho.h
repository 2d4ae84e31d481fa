#pragma once

#include <QByteArray>
#include <QImage>
#include <QStringList>

// The picture of a ZPL label, drawn as a Zebra printer would print it: one pixel per printer
// dot, black on white. Needs a QGuiApplication (text is drawn with the system's fonts; the
// scalable font 0 is "Liberation Sans Narrow" bold).
namespace esteira::labels {

// The first label (^XA ... ^XZ) of `zpl` for a printer of `dpi` dots per inch (203, 300 or
// 600): ^PW by ^LL dots, 4 by 6 inches where the label does not say. Commands the picture
// cannot show, unknown ones and data that cannot be encoded are named in `avisos`; they never
// stop the drawing.
QImage renderizarZpl(const QByteArray& zpl, int dpi, QStringList* avisos = nullptr);

}  // namespace esteira::labels
