#pragma once

#include <QPointer>
#include <QVariant>

#include "dialogs/pesquisa_por_coluna.h"

namespace esteira::dialogs {

// Search window over a statement given to Open, with title sorting; returns one value.
class TF_PesquisaGlobal2 : public PesquisaPorColuna {
    Q_OBJECT
public:
    explicit TF_PesquisaGlobal2(QWidget* parent = nullptr);

    // Shows the rows of sql modally. resultado: the 1-based column whose value is returned;
    // operador and coluna: preselected indexes of the operator and column lists. Style has one
    // presentation. Null when the user cancels.
    QVariant Open(const QString& sql, int resultado, int Style = 1, int operador = 0,
                  int coluna = 0);

protected:
    TF_PesquisaGlobal2(const Aparencia& aparencia, QWidget* parent);
    QVariant abrirPesquisa(const QString& sql, int resultado, int operador, int coluna,
                           const QString& colunaOrdem, const QStringList& ocultas);
};

extern QPointer<TF_PesquisaGlobal2> F_PesquisaGlobal2;

}  // namespace esteira::dialogs
