#pragma once

#include <QImage>
#include <QWidget>

#include "station/janela/vigia_impressora.h"

class QLabel;

namespace esteira::station {

// The last label the station printed (box or error label) as a picture, with its box number and
// time, beside the counters; a double click opens it large.
class PainelUltimaEtiqueta : public QWidget {
    Q_OBJECT
public:
    explicit PainelUltimaEtiqueta(QWidget* parent = nullptr);

    void mostrar(const UltimaEtiqueta& etiqueta);
    // The label's picture (null before the first label).
    const QImage& imagem() const { return imagem_; }
    // Opens the picture large in its own window (also the double click).
    void ampliar();

protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void ajustar();

    QLabel* legenda_ = nullptr;
    QLabel* figura_ = nullptr;
    QImage imagem_;
};

}  // namespace esteira::station
