#pragma once

#include <QList>
#include <QPointer>
#include <QVariant>

#include "dialogs/pesquisa_ordenacao.h"
#include "dialogs/single_form5.h"

class QAction;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTableView;

namespace esteira::dialogs {

namespace pesquisa {
class ModeloPesquisa;
}

// The plain search window: the caller's statement carries the parameter WordSearch, which gets
// the typed word in upper case with "%" around it, after it or before it.
class TF_PesquisaGlobal : public TF_Single_Form5 {
    Q_OBJECT
public:
    explicit TF_PesquisaGlobal(QWidget* parent = nullptr);

    QString Sql;          // statement with the parameter :WordSearch
    int ResultField = 1;  // 1-based column whose value Open returns

    QLineEdit* Word_Search;
    QRadioButton* RB_Conteudo;
    QRadioButton* RB_Iniciado;
    QRadioButton* RB_Finalizado;
    QPushButton* B_Pesquisar;
    QAction* Pesquisar1;  // F3
    QTableView* Grid;
    QPushButton* B_OK;
    QPushButton* B_Cancela;

    // Shows the rows modally; the ResultField value of the chosen row, null when cancelled.
    QVariant Open();
    // Column 'posicao' (0-based) of the row chosen by the last Open; null when none.
    QVariant Campo(int posicao) const;
    int QuantidadeCampos() const { return int(escolhida_.size()); }

    void B_PesquisarClick();
    void GridTitleClick(int coluna);

    const pesquisa::ModeloPesquisa& modelo() const { return *modelo_; }
    const QString& sqlAtual() const { return sqlAtual_; }

signals:
    // The search run on showing is done.
    void pronta();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void abrir(const QString& sql, const QString& padrao);
    void confirmar();

    pesquisa::ModeloPesquisa* modelo_;
    pesquisa::EstadoOrdenacao ordenacao_;
    QString sqlAtual_;
    QString padraoAtual_;
    bool pesquisaInicialPendente_ = false;
    QList<QVariant> escolhida_;
};

extern QPointer<TF_PesquisaGlobal> F_PesquisaGlobal;

}  // namespace esteira::dialogs
