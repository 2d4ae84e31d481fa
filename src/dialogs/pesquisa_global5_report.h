#pragma once

#include <QPointer>
#include <QStringList>
#include <QVariant>
#include <optional>

#include "dialogs/pesquisa_por_coluna.h"

namespace esteira::dialogs {

// The richest search window: optional ticking of several rows and the active-row filter.
class TF_PesquisaGlobal5Report : public PesquisaPorColuna {
    Q_OBJECT
public:
    // Set by the caller before Open; back to these defaults after every use.
    struct ParametrosPesquisa {
        QString Sql;
        QVariant ResultField = 1;      // statement column returned (0-based)
        QVariant DefaultField = 2;     // index preselected in the column list
        QVariant DefaultOperator = 3;  // index preselected in the operator list
        QString nomeCampoAtivo;        // column of the active flag (1/0); empty: "ATIVO"
        int Style = 1;                 // the one presentation there is
        bool utilizaMultiplasSelecao = false;
    };

    explicit TF_PesquisaGlobal5Report(QWidget* parent = nullptr);

    ParametrosPesquisa parametrosPesquisa;

    // Shows the rows modally; the ResultField values of the chosen row (or of the ticked rows),
    // none when the user cancels.
    std::optional<QStringList> Open();
};

extern QPointer<TF_PesquisaGlobal5Report> F_PesquisaGlobal5Report;

}  // namespace esteira::dialogs
