/*
 * Turns the ZPL of a printed label into an image and keeps it at full resolution, with a caption
 * giving box number and time. Both views draw from that kept image: the embedded picture is
 * rescaled on each new label and each resize, and a double click opens an unscaled copy in a
 * separate window. Until an image exists, resizing and enlarging do nothing.
 */
#include "station/janela/painel_ultima_etiqueta.h"

#include <QDialog>
#include <QLabel>
#include <QScreen>
#include <QScrollArea>
#include <QVBoxLayout>

#include "labels/zpl_desenho.h"

namespace esteira::station {

namespace {

// The station's layouts are made for 203 dpi printers.
constexpr int kDpi = 203;

}  // namespace

PainelUltimaEtiqueta::PainelUltimaEtiqueta(QWidget* parent) : QWidget(parent) {
    legenda_ = new QLabel(QStringLiteral("Última etiqueta: nenhuma"), this);
    legenda_->setObjectName(QStringLiteral("lblUltimaEtiqueta"));
    legenda_->setWordWrap(true);
    figura_ = new QLabel(this);
    figura_->setObjectName(QStringLiteral("imgUltimaEtiqueta"));
    figura_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    // An explicit minimum overrides the one a QLabel takes from its pixmap, so the panel can
    // shrink again after showing a large picture.
    figura_->setMinimumSize(120, 80);
    figura_->setToolTip(QStringLiteral("Clique duas vezes para ampliar"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(legenda_);
    layout->addWidget(figura_, 1);
}

void PainelUltimaEtiqueta::mostrar(const UltimaEtiqueta& etiqueta) {
    imagem_ = labels::renderizarZpl(etiqueta.zpl, kDpi);
    legenda_->setText(QStringLiteral("Última etiqueta: caixa %1 às %2")
                          .arg(etiqueta.caixa, etiqueta.em.toString(QStringLiteral("hh:mm:ss"))));
    ajustar();
}

// Scales from the kept image, not the pixmap on show, so repeated resizes don't add blur.
void PainelUltimaEtiqueta::ajustar() {
    if (imagem_.isNull()) return;
    figura_->setPixmap(QPixmap::fromImage(
        imagem_.scaled(figura_->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation)));
}

void PainelUltimaEtiqueta::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    ajustar();
}

void PainelUltimaEtiqueta::mouseDoubleClickEvent(QMouseEvent* event) {
    QWidget::mouseDoubleClickEvent(event);
    ampliar();
}

void PainelUltimaEtiqueta::ampliar() {
    if (imagem_.isNull()) return;
    // Non-modal and freed on close; a later label leaves an open window's picture unchanged.
    auto* janela = new QDialog(window());
    janela->setObjectName(QStringLiteral("dlgUltimaEtiqueta"));
    janela->setAttribute(Qt::WA_DeleteOnClose);
    janela->setWindowTitle(legenda_->text());
    auto* figura = new QLabel(janela);
    figura->setPixmap(QPixmap::fromImage(imagem_));
    auto* rolagem = new QScrollArea(janela);
    rolagem->setWidget(figura);
    rolagem->setAlignment(Qt::AlignCenter);
    auto* layout = new QVBoxLayout(janela);
    layout->addWidget(rolagem);
    const QSize tela = screen() ? screen()->availableSize() * 0.9 : QSize(1024, 768);
    // An 800x1200 image on a 1920x1080 available area is bounded by 1728x972 to 800x972, then
    // opens at 840x1012 and scrolls.
    janela->resize(imagem_.size().boundedTo(tela) + QSize(40, 40));
    janela->show();
}

}  // namespace esteira::station
