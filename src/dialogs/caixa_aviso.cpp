/*
 * Shows one operator warning as a modal message box and returns when the operator has dismissed
 * it.
 */
#include "dialogs/caixa_aviso.h"

#include <QMessageBox>

namespace esteira::dialogs {

void MostrarCaixaAviso(const host::Aviso& aviso) {
    // Any icon value other than Erro or Informacao keeps the warning icon.
    QMessageBox::Icon icone = QMessageBox::Warning;
    if (aviso.icone == host::IconeAviso::Erro) icone = QMessageBox::Critical;
    if (aviso.icone == host::IconeAviso::Informacao) icone = QMessageBox::Information;
    QMessageBox caixa(icone, aviso.titulo, aviso.texto, QMessageBox::Ok);
    caixa.exec();
}

}  // namespace esteira::dialogs
