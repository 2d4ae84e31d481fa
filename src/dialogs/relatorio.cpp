/*
 * Sets the page layout before painting, so the report draws on its own paper.
 */
#include "dialogs/relatorio.h"

#include <QPrinter>

namespace esteira::dialogs {

void ImprimirRelatorio(RelatorioImprimivel& relatorio, QPrinter& impressora) {
    impressora.setPageLayout(relatorio.LayoutPagina());
    relatorio.Desenhar(impressora);
}

}  // namespace esteira::dialogs
