#pragma once

#include <QList>
#include <QVariant>
#include <QVariantHash>

#include "db/result_set.h"
#include "dialogs/pesquisa_filtro.h"
#include "dialogs/pesquisa_ordenacao.h"
#include "dialogs/single_form5.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTableView;
class QToolButton;
class QWidget;

namespace esteira::dialogs {

namespace pesquisa {
class ModeloPesquisa;
}

// The search window shared by TF_PesquisaGlobal2, TF_PesquisaGlobal5 and
// TF_PesquisaGlobal5Report: a column, an operator, a case mode and a word narrow the rows of the
// caller's statement; the chosen row (or the ticked rows) is what the window returns.
class PesquisaPorColuna : public TF_Single_Form5 {
    Q_OBJECT
public:
    struct Aparencia {
        QList<pesquisa::Operador> operadores;  // order of the operator list
        QString textoBotao;                    // "&Localizar" or "&Pesquisar"
        bool botaoExigePalavra = true;         // the button only while a word is typed
        bool ordenacaoTitulo = false;          // clicking a column title sorts by it
        bool coresSelecao = false;             // current row and inactive rows coloured
    };
    PesquisaPorColuna(const Aparencia& aparencia, QWidget* parent);

    QComboBox* ComboBox1;  // columns
    QComboBox* ComboBox2;  // operators
    QLineEdit* Word_Search;
    QRadioButton* RB_Maiusculas;
    QRadioButton* RB_Minusculas;
    QRadioButton* RB_Identico;
    QPushButton* B_Localiza;
    QWidget* Panel_Ativo;
    QCheckBox* CB_Ativos;
    QCheckBox* CB_Inativos;
    QWidget* Panel_Selecao;
    QToolButton* B_SelecionarTodos;
    QToolButton* B_DesmarcarTodos;
    QToolButton* B_InverterSelecao;
    QTableView* Grid;
    QPushButton* B_OK;
    QPushButton* B_Cancela;
    QAction* Localizar1;

    // The search (B_Localiza, Enter in the word, Localizar1, the active check boxes). A statement
    // error goes to the error dialog and leaves the rows as they were.
    void B_LocalizaClick();
    void SelecionarTodosClick();
    void DesmarcarTodosClick();
    void InverterSelecaoClick();
    // Double click on a row: ticks it (with multiple selection) and confirms.
    void GridDblClick(int linha);
    // Click on a column title of a plain grid.
    void GridTitleClick(int coluna);

    // Rows of the last search, and the statement that gave them.
    const pesquisa::ModeloPesquisa& modelo() const { return *modelo_; }
    const QString& sqlAtual() const { return sqlAtual_; }

signals:
    // The search run on showing is done and the window stays open for the user.
    void pronta();

protected:
    struct Abertura {
        QString sql;
        int coluna = 0;       // index in the column list
        int operador = 0;     // index in the operator list
        QString colunaAtivo;  // empty: none
        QStringList ocultas;  // left out of the column list (compared case-insensitively)
        bool multipla = false;
        QString colunaOrdem;  // initial order (empty: the statement's own)
    };
    // Runs the statement, shows the window modally and returns whether the user confirmed.
    // On return escolhida() and marcadas() hold the chosen rows; the rows are closed.
    bool executar(const Abertura& abertura);

    const QList<QVariant>& escolhida() const { return escolhida_; }
    const QList<QList<QVariant>>& marcadas() const { return marcadas_; }
    const QList<db::Column>& colunas() const { return colunas_; }

    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void pesquisar();
    void pesquisaInicial();
    void confirmar();
    void abrir(const QString& sql, const QVariantHash& valores);
    void irParaLinha(int linha);

    Aparencia aparencia_;
    pesquisa::ModeloPesquisa* modelo_;
    pesquisa::EstadoOrdenacao ordenacao_;
    QList<db::Column> colunas_;  // of the statement, as the engine reports them
    QList<int> listaColunas_;    // ComboBox1 index -> statement column
    QString base_;               // the positional statement with the markers
    QString sqlAtual_;
    QVariantHash valoresAtuais_;
    int colunaAtivo_ = -1;
    int colunaSel_ = -1;  // initial ticks
    bool multipla_ = false;
    bool pesquisaInicialPendente_ = false;
    QList<QVariant> escolhida_;
    QList<QList<QVariant>> marcadas_;
};

}  // namespace esteira::dialogs
