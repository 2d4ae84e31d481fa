#pragma once

#include <QPageLayout>

class QPrinter;

namespace esteira::dialogs {

// A printable report: the paper it is laid out on and the painting of all its pages onto a
// printer. The preview window paints it on its viewer's printer; printing paints it on a real
// one (or a PDF file).
class RelatorioImprimivel {
public:
    virtual ~RelatorioImprimivel() = default;

    // Paper, orientation and margins the report is laid out on.
    virtual QPageLayout LayoutPagina() const = 0;
    // Paints every page onto the printer, starting each page after the first with
    // impressora.newPage(). Raises when the report cannot be painted.
    virtual void Desenhar(QPrinter& impressora) = 0;

protected:
    RelatorioImprimivel() = default;
    RelatorioImprimivel(const RelatorioImprimivel&) = default;
    RelatorioImprimivel& operator=(const RelatorioImprimivel&) = default;
};

// Gives the printer the report's page layout and paints the report on it.
void ImprimirRelatorio(RelatorioImprimivel& relatorio, QPrinter& impressora);

}  // namespace esteira::dialogs
