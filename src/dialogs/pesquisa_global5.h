#pragma once

#include <QPointer>
#include <QVariant>

#include "dialogs/pesquisa_global2.h"

namespace esteira::dialogs {

// As TF_PesquisaGlobal2, with the richest member's controls, an initial order column, and a
// ROWID column kept out of the column list.
class TF_PesquisaGlobal5 : public TF_PesquisaGlobal2 {
    Q_OBJECT
public:
    explicit TF_PesquisaGlobal5(QWidget* parent = nullptr);

    // colunaOrdem: the column the rows start ordered by (as the engine reports it, any case);
    // empty keeps the statement's own order.
    QVariant Open(const QString& sql, int resultado, int Style = 1, int operador = 0,
                  int coluna = 0, const QString& colunaOrdem = {});
};

extern QPointer<TF_PesquisaGlobal5> F_PesquisaGlobal5;

}  // namespace esteira::dialogs
