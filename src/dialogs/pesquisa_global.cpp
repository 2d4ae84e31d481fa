/*
 * Runs a modal search and returns one column of the row picked. Open resets the state and enters
 * exec(); showEvent then starts a first search, and later ones come from the button, F3 or a click
 * on a column title. These go through abrir, which binds the pattern, fills the model and
 * remembers the SQL and pattern for sorting. confirmar copies the picked row into escolhida_,
 * which Open and Campo read. Sql and ResultField must be set before Open.
 */
#include "dialogs/pesquisa_global.h"

#include <QAction>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

#include "db/query.h"
#include "dialogs/pesquisa_grade.h"
#include "dialogs/pesquisa_modelo.h"
#include "host/guarda_evento.h"

namespace esteira::dialogs {

// A QPointer, so it becomes null by itself when the window is destroyed.
QPointer<TF_PesquisaGlobal> F_PesquisaGlobal;

namespace {

const QString kParametro = QStringLiteral("WordSearch");
// With the default Conteúdo mode this is bound as %%%, which in a LIKE matches any text that is
// not null.
const QString kPalavraInicial = QStringLiteral("%");

}  // namespace

TF_PesquisaGlobal::TF_PesquisaGlobal(QWidget* parent) : TF_Single_Form5(parent) {
    setObjectName(QStringLiteral("F_PesquisaGlobal"));
    setWindowTitle(QStringLiteral("Pesquisa "));
    resize(640, 440);

    Word_Search = new QLineEdit(kPalavraInicial, this);
    Word_Search->setObjectName(QStringLiteral("Word_Search"));
    RB_Conteudo = new QRadioButton(QStringLiteral("Conteúdo"), this);
    RB_Conteudo->setObjectName(QStringLiteral("RB_Conteudo"));
    RB_Conteudo->setChecked(true);
    RB_Iniciado = new QRadioButton(QStringLiteral("Iniciado por"), this);
    RB_Iniciado->setObjectName(QStringLiteral("RB_Iniciado"));
    RB_Finalizado = new QRadioButton(QStringLiteral("Finalizado por"), this);
    RB_Finalizado->setObjectName(QStringLiteral("RB_Finalizado"));
    B_Pesquisar =
        pesquisa::NovoBotao(QStringLiteral("&Pesquisar"), QStringLiteral("B_Pesquisar"), this);
    Pesquisar1 = new QAction(QStringLiteral("&Pesquisar"), this);
    Pesquisar1->setObjectName(QStringLiteral("Pesquisar1"));
    Pesquisar1->setShortcut(Qt::Key_F3);
    addAction(Pesquisar1);

    modelo_ = new pesquisa::ModeloPesquisa(this);
    Grid = pesquisa::NovaGrade(modelo_, this);
    // The header emits sectionClicked only while its sections are clickable; sorting by title
    // depends on it.
    Grid->horizontalHeader()->setSectionsClickable(true);

    B_OK = pesquisa::NovoBotao(QStringLiteral("&OK"), QStringLiteral("B_OK"), this);
    B_Cancela = pesquisa::NovoBotao(QStringLiteral("&Cancela"), QStringLiteral("B_Cancela"), this);

    auto* linhaBusca = new QHBoxLayout;
    linhaBusca->addWidget(Word_Search, 1);
    linhaBusca->addWidget(B_Pesquisar);
    auto* linhaModo = new QHBoxLayout;
    linhaModo->addWidget(RB_Conteudo);
    linhaModo->addWidget(RB_Iniciado);
    linhaModo->addWidget(RB_Finalizado);
    linhaModo->addStretch();
    auto* linhaBotoes = new QHBoxLayout;
    linhaBotoes->addStretch();
    linhaBotoes->addWidget(B_OK);
    linhaBotoes->addWidget(B_Cancela);
    auto* layout = new QVBoxLayout(this);
    montarLayout(layout);
    layout->addLayout(linhaBusca);
    layout->addLayout(linhaModo);
    layout->addWidget(Grid, 1);
    layout->addLayout(linhaBotoes);

    const auto pesquisar = [this] { host::ExecutarProtegido([this] { B_PesquisarClick(); }); };
    connect(B_Pesquisar, &QPushButton::clicked, this, pesquisar);
    connect(Pesquisar1, &QAction::triggered, this, pesquisar);
    connect(Grid->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int coluna) {
        host::ExecutarProtegido([this, coluna] { GridTitleClick(coluna); });
    });
    connect(Grid, &QTableView::doubleClicked, this, [this](const QModelIndex& celula) {
        // confirmar reads the grid's current index, so the clicked cell is made current first.
        Grid->setCurrentIndex(celula);
        confirmar();
    });
    connect(B_OK, &QPushButton::clicked, this, [this] { confirmar(); });
    connect(B_Cancela, &QPushButton::clicked, this, &QDialog::reject);
}

QVariant TF_PesquisaGlobal::Open() {
    escolhida_.clear();
    ordenacao_.limpar();
    // Empties the grid and the remembered SQL on every way out of Open, including a cancel or an
    // exception. escolhida_ is left alone, so Campo still answers after Open has returned.
    struct Fechar {
        TF_PesquisaGlobal* janela;
        ~Fechar() {
            janela->modelo_->limpar();
            janela->sqlAtual_.clear();
        }
    } fechar{this};
    Word_Search->setText(kPalavraInicial);
    Word_Search->setFocus();
    // Must be set before exec(), which shows the window and so triggers showEvent.
    pesquisaInicialPendente_ = true;
    if (exec() != QDialog::Accepted) return {};
    // ResultField counts from 1 and Campo from 0: a ResultField of 2 reads position 1.
    return Campo(ResultField - 1);
}

QVariant TF_PesquisaGlobal::Campo(int posicao) const {
    // value() returns an invalid QVariant for a position outside the row, and likewise after a
    // cancel, when the list is empty.
    return escolhida_.value(posicao);
}

void TF_PesquisaGlobal::showEvent(QShowEvent* event) {
    TF_Single_Form5::showEvent(event);
    if (!pesquisaInicialPendente_) return;
    // Cleared at once, so that a further show event during the same Open does not search again.
    pesquisaInicialPendente_ = false;
    // The zero timer lets the window finish showing before the query runs. The window may be
    // closed by the time the search ends, hence the visibility test before pronta.
    QTimer::singleShot(0, this, [this] {
        host::ExecutarProtegido([this] { B_PesquisarClick(); });
        if (isVisible()) emit pronta();
    });
}

void TF_PesquisaGlobal::B_PesquisarClick() {
    // The word abc is bound as %ABC%, ABC% or %ABC depending on the mode. Wildcards typed by the
    // user are not escaped and keep their effect.
    const QString palavra = Word_Search->text().trimmed().toUpper();
    QString padrao = palavra;
    if (!RB_Iniciado->isChecked()) padrao.prepend(QLatin1Char('%'));
    if (!RB_Finalizado->isChecked()) padrao.append(QLatin1Char('%'));
    abrir(Sql, padrao);
    // Reset only after abrir has succeeded: if the query throws, the previous rows remain together
    // with their sort state.
    ordenacao_.limpar();
    if (modelo_->linhas() > 0) Grid->setCurrentIndex(modelo_->index(0, 0));
}

void TF_PesquisaGlobal::abrir(const QString& sql, const QString& padrao) {
    db::Query consulta(sql);
    // The parameter is bound only when the SQL contains it, in any letter case, so a query without
    // a search word works too.
    for (const auto& parametro : consulta.params()) {
        if (parametro.name.compare(kParametro, Qt::CaseInsensitive) == 0)
            consulta.bind(kParametro, padrao);
    }
    consulta.open();
    // Lists the result's columns in their own order, so a grid column has the same number as its
    // result column. GridTitleClick relies on this when it passes coluna twice.
    QList<int> colunas;
    for (int i = 0; i < consulta.columns().size(); ++i)
        colunas.append(i);
    modelo_->definir(consulta.result(), colunas, false, -1, -1, false);
    Grid->horizontalHeader()->setSectionResizeMode(
        colunas.size() > 3 ? QHeaderView::ResizeToContents : QHeaderView::Stretch);
    // Stored after open() and the filling of the model, so they describe the rows on display even
    // when a later query fails.
    sqlAtual_ = sql;
    padraoAtual_ = padrao;
}

void TF_PesquisaGlobal::GridTitleClick(int coluna) {
    if (coluna < 0 || coluna >= modelo_->columnCount()) return;
    // Sorting reuses the pattern of the last search, not the current text of Word_Search, which
    // may have been edited since.
    const QString padrao = padraoAtual_;
    pesquisa::OrdenarPorTitulo(this, ordenacao_, sqlAtual_, coluna, coluna,
                               [this, &padrao](const QString& sql) { abrir(sql, padrao); });
    if (modelo_->linhas() > 0) Grid->setCurrentIndex(modelo_->index(0, 0));
}

void TF_PesquisaGlobal::confirmar() {
    const auto& linhas = modelo_->resultado().rows;
    const int atual = Grid->currentIndex().isValid() ? Grid->currentIndex().row() : -1;
    // The row is copied because Open empties the model on its way out. Without a current row the
    // list is empty, and Open then returns an invalid QVariant, just as it does after a cancel.
    escolhida_ =
        atual >= 0 && size_t(atual) < linhas.size() ? linhas[size_t(atual)] : QList<QVariant>();
    accept();
}

}  // namespace esteira::dialogs
