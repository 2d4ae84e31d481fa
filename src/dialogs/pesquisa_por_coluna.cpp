/*
 * Shows a modal window that filters a statement by column, operator and word, and keeps the
 * accepted rows for the derived window. executar runs the statement once to learn its columns,
 * fills the lists and grid, and enters the modal loop; the first showEvent then queues
 * pesquisaInicial. Searches go through pesquisar, which builds the condition, and abrir, which
 * runs it and reloads the model. A title click skips pesquisar and gives abrir a sorted statement.
 * confirmar copies the rows before closing, because executar empties the model on its way out.
 */
#include "dialogs/pesquisa_por_coluna.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "db/connection.h"
#include "db/query.h"
#include "db/text_case.h"
#include "dialogs/pesquisa_caixa.h"
#include "dialogs/pesquisa_grade.h"
#include "dialogs/pesquisa_modelo.h"
#include "dialogs/pesquisa_sql.h"
#include "host/guarda_evento.h"

namespace esteira::dialogs {

using pesquisa::ModoCaixa;
using pesquisa::Operador;

namespace {

// Limits the grid only. Of 12 data columns the first 9 are shown, while the others can still be
// searched by and are still part of the chosen row.
constexpr int kMaximoColunasDados = 9;

QToolButton* botaoSelecao(QWidget* pai, const QString& nome, const QString& dica) {
    auto* botao = new QToolButton(pai);
    botao->setObjectName(nome);
    botao->setText(dica);
    botao->setToolTip(dica);
    return botao;
}

}  // namespace

PesquisaPorColuna::PesquisaPorColuna(const Aparencia& aparencia, QWidget* parent)
    : TF_Single_Form5(parent), aparencia_(aparencia) {
    setWindowTitle(QStringLiteral("Pesquisa "));
    resize(720, 480);

    ComboBox1 = new QComboBox(this);
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    ComboBox2 = new QComboBox(this);
    ComboBox2->setObjectName(QStringLiteral("ComboBox2"));
    for (const Operador operador : aparencia_.operadores)
        ComboBox2->addItem(pesquisa::TextoOperador(operador));
    Word_Search = new QLineEdit(this);
    Word_Search->setObjectName(QStringLiteral("Word_Search"));
    B_Localiza = pesquisa::NovoBotao(aparencia_.textoBotao, QStringLiteral("B_Localiza"), this);
    B_Localiza->setToolTip(QStringLiteral("Localiza um registro"));
    // Matches the empty word the window starts with; textChanged keeps the button in step
    // afterwards.
    B_Localiza->setEnabled(!aparencia_.botaoExigePalavra);

    RB_Maiusculas = new QRadioButton(QStringLiteral("&Maiúsculas"), this);
    RB_Maiusculas->setObjectName(QStringLiteral("RB_Maiusculas"));
    RB_Minusculas = new QRadioButton(QStringLiteral("Mi&núsculas"), this);
    RB_Minusculas->setObjectName(QStringLiteral("RB_Minusculas"));
    RB_Identico = new QRadioButton(QStringLiteral("&Idêntico"), this);
    RB_Identico->setObjectName(QStringLiteral("RB_Identico"));
    // The three case buttons share a parent and so exclude one another. None has a connection, so
    // a change counts from the next search on.
    RB_Maiusculas->setChecked(true);

    Panel_Ativo = new QWidget(this);
    Panel_Ativo->setObjectName(QStringLiteral("Panel_Ativo"));
    CB_Ativos = new QCheckBox(QStringLiteral("Ativos"), Panel_Ativo);
    CB_Ativos->setObjectName(QStringLiteral("CB_Ativos"));
    CB_Ativos->setChecked(true);
    CB_Inativos = new QCheckBox(QStringLiteral("Inativos"), Panel_Ativo);
    CB_Inativos->setObjectName(QStringLiteral("CB_Inativos"));
    auto* linhaAtivo = new QHBoxLayout(Panel_Ativo);
    linhaAtivo->setContentsMargins(0, 0, 0, 0);
    linhaAtivo->addWidget(CB_Ativos);
    linhaAtivo->addWidget(CB_Inativos);
    // Stays hidden until executar finds an active-flag column in the result; Panel_Selecao
    // likewise waits for an opening with multiple selection.
    Panel_Ativo->hide();

    Panel_Selecao = new QWidget(this);
    Panel_Selecao->setObjectName(QStringLiteral("Panel_Selecao"));
    B_SelecionarTodos = botaoSelecao(Panel_Selecao, QStringLiteral("B_SelecionarTodos"),
                                     QStringLiteral("Selecionar Todos"));
    B_DesmarcarTodos = botaoSelecao(Panel_Selecao, QStringLiteral("B_DesmarcarTodos"),
                                    QStringLiteral("Desmarcar Todos"));
    B_InverterSelecao = botaoSelecao(Panel_Selecao, QStringLiteral("B_InverterSelecao"),
                                     QStringLiteral("Inverter Seleção"));
    auto* linhaSelecao = new QHBoxLayout(Panel_Selecao);
    linhaSelecao->setContentsMargins(0, 0, 0, 0);
    linhaSelecao->addWidget(B_SelecionarTodos);
    linhaSelecao->addWidget(B_DesmarcarTodos);
    linhaSelecao->addWidget(B_InverterSelecao);
    linhaSelecao->addStretch();
    Panel_Selecao->hide();

    modelo_ = new pesquisa::ModeloPesquisa(this);
    Grid = pesquisa::NovaGrade(modelo_, this);
    if (aparencia_.coresSelecao) {
        QPalette paleta = Grid->palette();
        // Both groups are set so that the chosen row keeps its colours when the focus goes to
        // another window.
        for (const auto grupo : {QPalette::Active, QPalette::Inactive}) {
            paleta.setColor(grupo, QPalette::Highlight, QColor(10, 36, 106));
            paleta.setColor(grupo, QPalette::HighlightedText, Qt::white);
        }
        Grid->setPalette(paleta);
    }
    Localizar1 = new QAction(QStringLiteral("Localizar"), this);
    Localizar1->setObjectName(QStringLiteral("Localizar1"));
    // The grid's right-click menu is made of its actions, here Localizar1 alone.
    Grid->setContextMenuPolicy(Qt::ActionsContextMenu);
    Grid->addAction(Localizar1);

    B_OK = pesquisa::NovoBotao(QStringLiteral("&OK"), QStringLiteral("B_OK"), this);
    B_Cancela = pesquisa::NovoBotao(QStringLiteral("&Cancela"), QStringLiteral("B_Cancela"), this);

    auto* linhaBusca = new QHBoxLayout;
    linhaBusca->addWidget(ComboBox1, 1);
    linhaBusca->addWidget(ComboBox2);
    linhaBusca->addWidget(Word_Search, 2);
    linhaBusca->addWidget(B_Localiza);
    auto* linhaCaixa = new QHBoxLayout;
    linhaCaixa->addWidget(RB_Maiusculas);
    linhaCaixa->addWidget(RB_Minusculas);
    linhaCaixa->addWidget(RB_Identico);
    linhaCaixa->addStretch();
    linhaCaixa->addWidget(Panel_Ativo);
    auto* linhaBotoes = new QHBoxLayout;
    linhaBotoes->addWidget(Panel_Selecao, 1);
    linhaBotoes->addStretch();
    linhaBotoes->addWidget(B_OK);
    linhaBotoes->addWidget(B_Cancela);
    auto* layout = new QVBoxLayout(this);
    montarLayout(layout);
    layout->addLayout(linhaBusca);
    layout->addLayout(linhaCaixa);
    layout->addWidget(Grid, 1);
    layout->addLayout(linhaBotoes);

    // Wraps a handler so that it runs through host::ExecutarProtegido. The wrapper takes no
    // arguments, so the checked flag sent by clicked is dropped.
    const auto protegido = [](auto corpo) { return [corpo] { host::ExecutarProtegido(corpo); }; };
    connect(B_Localiza, &QPushButton::clicked, this, protegido([this] { B_LocalizaClick(); }));
    connect(Localizar1, &QAction::triggered, this, protegido([this] { B_LocalizaClick(); }));
    // clicked comes from the user only. Setting the boxes from code, as pesquisaInicial does,
    // therefore starts no search of its own.
    connect(CB_Ativos, &QCheckBox::clicked, this, protegido([this] { B_LocalizaClick(); }));
    connect(CB_Inativos, &QCheckBox::clicked, this, protegido([this] { B_LocalizaClick(); }));
    connect(Word_Search, &QLineEdit::textChanged, this, [this](const QString& texto) {
        if (aparencia_.botaoExigePalavra) B_Localiza->setEnabled(!texto.isEmpty());
    });
    // These three change ticks in the model and run no query, so they are connected without the
    // wrapper.
    connect(B_SelecionarTodos, &QToolButton::clicked, this, [this] { SelecionarTodosClick(); });
    connect(B_DesmarcarTodos, &QToolButton::clicked, this, [this] { DesmarcarTodosClick(); });
    connect(B_InverterSelecao, &QToolButton::clicked, this, [this] { InverterSelecaoClick(); });
    connect(Grid, &QTableView::doubleClicked, this,
            [this](const QModelIndex& celula) { GridDblClick(celula.row()); });
    connect(Grid->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int coluna) {
        host::ExecutarProtegido([this, coluna] { GridTitleClick(coluna); });
    });
    connect(B_OK, &QPushButton::clicked, this, [this] { confirmar(); });
    connect(B_Cancela, &QPushButton::clicked, this, &QDialog::reject);
}

bool PesquisaPorColuna::eventFilter(QObject* watched, QEvent* event) {
    // Enter in the search word searches instead of moving to the next control.
    if (watched == Word_Search && event->type() == QEvent::KeyPress) {
        const int tecla = static_cast<QKeyEvent*>(event)->key();
        // Return is the main key and Enter the one on the keypad. The search is called directly,
        // so it runs even while B_Localiza is disabled for want of a word.
        if (tecla == Qt::Key_Return || tecla == Qt::Key_Enter) {
            host::ExecutarProtegido([this] { B_LocalizaClick(); });
            return true;
        }
    }
    return TF_Single_Form5::eventFilter(watched, event);
}

bool PesquisaPorColuna::executar(const Abertura& abertura) {
    // The same window can be opened again, so the outcome, sort state and typed word of the
    // previous use are cleared first.
    escolhida_.clear();
    marcadas_.clear();
    ordenacao_.limpar();
    Word_Search->clear();
    RB_Maiusculas->setChecked(true);
    multipla_ = abertura.multipla;
    Panel_Selecao->setVisible(multipla_);

    // The rows are closed however the window ends.
    struct Fechar {
        PesquisaPorColuna* janela;
        // escolhida_ and marcadas_ are left alone, since the derived window reads them after
        // executar returns. As a destructor it also runs when a query below throws.
        ~Fechar() {
            janela->modelo_->limpar();
            janela->sqlAtual_.clear();
            janela->valoresAtuais_.clear();
            janela->ComboBox1->clear();
        }
    } fechar{this};

    db::prepareCaseFunctions(db::Data_Base());
    // This first run supplies the column names and kinds. The positional form below needs their
    // number, so it cannot be built earlier.
    db::Query primeira(pesquisa::EnvolverSql(abertura.sql));
    primeira.open();
    colunas_ = primeira.columns();
    const db::ResultSet& resultado = primeira.result();

    base_ = pesquisa::EnvolverSqlPosicional(abertura.sql, int(colunas_.size()));
    if (!abertura.colunaOrdem.isEmpty()) {
        const int ordem = resultado.columnIndex(abertura.colunaOrdem);
        // SQL counts columns from 1, so a column found at index 2 gives "ORDER BY 3". As part of
        // base_ it applies to each later search; a name the result lacks is ignored.
        if (ordem >= 0) base_ += QStringLiteral("ORDER BY %1\n").arg(ordem + 1);
    }
    // The active flag counts only when the result really has that column.
    colunaAtivo_ =
        abertura.colunaAtivo.isEmpty() ? -1 : resultado.columnIndex(abertura.colunaAtivo);
    Panel_Ativo->setVisible(colunaAtivo_ >= 0);
    // Looked up whether or not several rows may be ticked, because the column is kept out of the
    // data columns of the grid in both cases.
    colunaSel_ = resultado.columnIndex(QStringLiteral("SEL"));

    ComboBox1->clear();
    listaColunas_.clear();
    QList<int> colunasGrade;
    for (int i = 0; i < colunas_.size(); ++i) {
        // ComboBox1 and listaColunas_ grow together, entry for entry. With ATIVO at 0 and NOME at
        // 1, the list's entry 0 is NOME and listaColunas_[0] is 1.
        const bool semLista =
            i == colunaAtivo_ || abertura.ocultas.contains(colunas_[i].name, Qt::CaseInsensitive);
        if (!semLista) {
            ComboBox1->addItem(colunas_[i].name);
            listaColunas_.append(i);
        }
        // The grid follows its own rule: names in ocultas are still shown unless they are the
        // active or the SEL column.
        if (i != colunaAtivo_ && i != colunaSel_ && colunasGrade.size() < kMaximoColunasDados)
            colunasGrade.append(i);
    }
    modelo_->definir(resultado, colunasGrade, multipla_, colunaSel_, colunaAtivo_,
                     aparencia_.coresSelecao && colunaAtivo_ >= 0);
    Grid->horizontalHeader()->setSectionResizeMode(
        colunasGrade.size() > 3 ? QHeaderView::ResizeToContents : QHeaderView::Stretch);
    // Section 0 is the tick column, kept narrow even when the others stretch. It exists only once
    // definir has given the model its columns.
    if (multipla_) Grid->horizontalHeader()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    Grid->horizontalHeader()->setSectionsClickable(aparencia_.ordenacaoTitulo);
    sqlAtual_ = pesquisa::TrocarEntreMarcadores(base_, {});

    // coluna counts the entries of the list, not the result's columns; an index out of range falls
    // back to the first entry.
    ComboBox1->setCurrentIndex(
        abertura.coluna >= 0 && abertura.coluna < ComboBox1->count() ? abertura.coluna : 0);
    ComboBox2->setCurrentIndex(
        abertura.operador >= 0 && abertura.operador < ComboBox2->count() ? abertura.operador : 0);
    Word_Search->setFocus();
    // Must be set before exec, which shows the window and so leads to the showEvent that uses it
    // up.
    pesquisaInicialPendente_ = true;
    return exec() == QDialog::Accepted;
}

void PesquisaPorColuna::showEvent(QShowEvent* event) {
    TF_Single_Form5::showEvent(event);
    // A window can receive further show events while open; only the first after executar starts a
    // search.
    if (!pesquisaInicialPendente_) return;
    pesquisaInicialPendente_ = false;
    Word_Search->setFocus();
    // After the window's modal loop has started, so that a one-row result can close it.
    QTimer::singleShot(0, this, [this] { pesquisaInicial(); });
}

void PesquisaPorColuna::pesquisaInicial() {
    host::ExecutarProtegido([this] {
        if (colunaAtivo_ >= 0) {
            // Each opening starts with active rows only, whatever was ticked the last time.
            CB_Inativos->setChecked(false);
            CB_Ativos->setChecked(true);
        }
        pesquisar();
    });
    // A single-row result has already accepted and hidden the window, in which case the signal is
    // not sent.
    if (isVisible()) emit pronta();
}

void PesquisaPorColuna::B_LocalizaClick() {
    pesquisar();
}

void PesquisaPorColuna::pesquisar() {
    const bool comAtivo = colunaAtivo_ >= 0;
    // With neither situation ticked nothing is run, and the rows already in the grid stay.
    if (comAtivo && !CB_Ativos->isChecked() && !CB_Inativos->isChecked()) {
        QMessageBox aviso(QMessageBox::Information, QStringLiteral("Informação"),
                          QStringLiteral("Informe uma das situações, \"Ativo\" ou \"Inativo\" !"),
                          QMessageBox::Ok, this);
        aviso.exec();
        return;
    }
    pesquisa::Condicao condicao;
    const int indice = ComboBox1->currentIndex();
    // Without a listed column the index is -1 and the condition stays empty, leaving only the
    // active filter.
    if (indice >= 0 && indice < listaColunas_.size()) {
        // From the list's index to the result's position, which both the positional name and the
        // column kind need.
        const int coluna = listaColunas_[indice];
        const ModoCaixa modo = RB_Minusculas->isChecked() ? ModoCaixa::Minusculas
                               : RB_Identico->isChecked() ? ModoCaixa::Identico
                                                          : ModoCaixa::Maiusculas;
        const Operador operador =
            aparencia_.operadores.value(ComboBox2->currentIndex(), Operador::Contendo);
        condicao =
            pesquisa::CondicaoPesquisa(db::Data_Base().engine(), pesquisa::ColunaPosicional(coluna),
                                       colunas_[coluna].kind, operador, modo, Word_Search->text());
    }
    const QString ativo =
        comAtivo ? pesquisa::CondicaoAtivo(pesquisa::ColunaPosicional(colunaAtivo_),
                                           CB_Ativos->isChecked(), CB_Inativos->isChecked())
                 : QString();
    // Built from base_ and not from sqlAtual_, so conditions do not pile up over repeated searches
    // and a title sort gives way to the starting order.
    const QString sql =
        pesquisa::TrocarEntreMarcadores(base_, pesquisa::LinhaWhere({condicao.texto, ativo}));
    abrir(sql, condicao.valores);
    // Comes after abrir: if the query throws, the old rows are still shown and keep their sort
    // state.
    ordenacao_.limpar();
    // A single match is taken as the answer and closes the window, on the initial search too.
    if (modelo_->linhas() == 1) {
        confirmar();
        return;
    }
    irParaLinha(0);
}

void PesquisaPorColuna::abrir(const QString& sql, const QVariantHash& valores) {
    db::prepareCaseFunctions(db::Data_Base());
    db::Query consulta(sql);
    for (auto it = valores.cbegin(); it != valores.cend(); ++it)
        consulta.bind(it.key(), it.value());
    // Model, sqlAtual_ and valoresAtuais_ change only after this succeeds. A failed query thus
    // leaves the three agreeing with one another, which the fallback of a title sort relies on.
    consulta.open();
    QList<int> colunasGrade;
    // The data columns are read back from the model before definir replaces them. Column 0 is
    // skipped in multiple selection because it is the tick column and has no result column.
    for (int c = multipla_ ? 1 : 0; c < modelo_->columnCount(); ++c)
        colunasGrade.append(modelo_->colunaResultado(c));
    modelo_->definir(consulta.result(), colunasGrade, multipla_, colunaSel_, colunaAtivo_,
                     aparencia_.coresSelecao && colunaAtivo_ >= 0);
    sqlAtual_ = sql;
    valoresAtuais_ = valores;
}

void PesquisaPorColuna::irParaLinha(int linha) {
    // Also takes the -1 that an invalid current index gives as its row, and then leaves the grid
    // as it is.
    if (linha < 0 || linha >= modelo_->linhas()) return;
    // Puts the cursor on the first data column, beside the tick column when there is one.
    const int coluna = multipla_ && modelo_->columnCount() > 1 ? 1 : 0;
    Grid->setCurrentIndex(modelo_->index(linha, coluna));
}

void PesquisaPorColuna::confirmar() {
    const auto& linhas = modelo_->resultado().rows;
    // Without a current cell the first row counts as chosen; with no rows at all escolhida_ ends
    // up empty.
    const int atual = Grid->currentIndex().isValid() ? Grid->currentIndex().row() : 0;
    escolhida_ =
        atual >= 0 && size_t(atual) < linhas.size() ? linhas[size_t(atual)] : QList<QVariant>();
    marcadas_.clear();
    // A lone row is the answer even if it was not ticked. With more rows, only the ticked ones are
    // copied, in grid order.
    if (linhas.size() == 1) {
        marcadas_.append(linhas.front());
    } else {
        for (const int linha : modelo_->linhasMarcadas())
            marcadas_.append(linhas[size_t(linha)]);
    }
    accept();
}

void PesquisaPorColuna::SelecionarTodosClick() {
    // Remembered so that the cursor returns to its row after the ticks change; the other two
    // selection buttons do the same.
    const int atual = Grid->currentIndex().row();
    modelo_->marcarTodas();
    irParaLinha(atual);
}

void PesquisaPorColuna::DesmarcarTodosClick() {
    const int atual = Grid->currentIndex().row();
    modelo_->desmarcarTodas();
    irParaLinha(atual);
}

void PesquisaPorColuna::InverterSelecaoClick() {
    const int atual = Grid->currentIndex().row();
    modelo_->inverterMarcas();
    irParaLinha(atual);
}

void PesquisaPorColuna::GridDblClick(int linha) {
    if (linha < 0 || linha >= modelo_->linhas()) return;
    irParaLinha(linha);
    // Ticks the row first so that confirmar finds it among the marked ones. Rows ticked earlier
    // are returned with it.
    if (multipla_) modelo_->marcar(linha, true);
    confirmar();
}

void PesquisaPorColuna::GridTitleClick(int coluna) {
    if (!aparencia_.ordenacaoTitulo) return;
    // The sort state works with the grid column and the statement with the result column. If SEL
    // is result column 0 and not shown, a click on title 0 gives result column 1 and "ORDER BY 2".
    const int colunaResultado = modelo_->colunaResultado(coluna);
    if (colunaResultado < 0) return;
    // The sorted statement still carries the parameters of the current search, so their values are
    // bound again. The copy stays unchanged while abrir writes valoresAtuais_, and serves the
    // fallback run too.
    const QVariantHash valores = valoresAtuais_;
    pesquisa::OrdenarPorTitulo(this, ordenacao_, sqlAtual_, coluna, colunaResultado,
                               [this, &valores](const QString& sql) { abrir(sql, valores); });
    // The reload resets the model and loses the current cell, so the cursor goes to the first row
    // of the new order.
    irParaLinha(0);
}

}  // namespace esteira::dialogs
