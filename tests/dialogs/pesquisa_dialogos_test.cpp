// The four search windows on a real database (both engines): each operator and case mode with
// non-ASCII letters and literal wildcards, the active filter, multiple selection, one-row
// confirmation, title sorting, statement errors, and what each window returns.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <functional>

#include "aplicacao_teste.h"
#include "db/connection.h"
#include "db/query.h"
#include "dialogs/erro.h"
#include "dialogs/pesquisa_global.h"
#include "dialogs/pesquisa_global2.h"
#include "dialogs/pesquisa_global5.h"
#include "dialogs/pesquisa_global5_report.h"
#include "dialogs/pesquisa_modelo.h"
#include "host/guarda_evento.h"
#include "test_database.h"

namespace esteira::dialogs {
namespace {

// Ordering by codigo makes a row's index its code minus one while the seven rows are shown
// unfiltered. Columns count from zero as codigo, descricao, grupo, ativo.
const QString kProdutos =
    QStringLiteral("select codigo, descricao, grupo, ativo from produto_busca order by codigo");

// Shares one database across the suite but rebuilds the table for each test. While a test sits
// inside a blocking Open, the vigia_ timer keeps answering message boxes and the error dialog, so
// a failing statement cannot hang the run; what they said ends up in vistas_ for the test to
// compare.
class PesquisaTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        test::garantirAplicacao("pesquisa_dialogos_test");
        banco_ = new test::TestDatabase(false);
    }
    static void TearDownTestSuite() {
        // The connection goes first, so that nothing is still attached to the database object
        // being deleted.
        db::Data_Base().close();
        delete banco_;
        banco_ = nullptr;
    }
    void SetUp() override {
        banco_->connect(db::Data_Base());
        // IF EXISTS is needed because the statement-error and failed-sort tests drop the table
        // themselves.
        executar(QStringLiteral("DROP TABLE IF EXISTS produto_busca"));
        executar(
            QStringLiteral("CREATE TABLE produto_busca (codigo INTEGER, descricao "
                           "VARCHAR(60), grupo VARCHAR(20), ativo INTEGER)"));
        // The rows are picked to tell the cases apart: 1, 2 and 7 hold the same accented word in
        // three casings, 3 and 5 hold a literal % and _, and 4 holds a quote. Active codes are 1,
        // 2, 3 and 6; inactive ones are 4, 5 and 7. Changing a row shifts the expected lists in
        // nearly all the tests below.
        const struct {
            int codigo;
            const char* descricao;
            const char* grupo;
            int ativo;
        } linhas[] = {
            {1, "Açúcar cristal", "MERCEARIA", 1},  {2, "AÇÚCAR MASCAVO", "MERCEARIA", 1},
            {3, "Sal 50% grosso", "TEMPERO", 1},    {4, "Pimenta d'água", "TEMPERO", 0},
            {5, "Sal_fino", "TEMPERO", 0},          {6, "Salsa", "TEMPERO", 1},
            {7, "açúcar orgânico", "MERCEARIA", 0},
        };
        for (const auto& l : linhas) {
            db::Query q(QStringLiteral(
                "insert into produto_busca (codigo, descricao, grupo, ativo) values (:c, :d, :g, "
                ":a)"));
            q.bind(QStringLiteral("c"), l.codigo);
            q.bind(QStringLiteral("d"), QString::fromUtf8(l.descricao));
            q.bind(QStringLiteral("g"), QString::fromUtf8(l.grupo));
            q.bind(QStringLiteral("a"), l.ativo);
            q.execSql();
        }
        // Errors handed to the host's handler are shown through erro_, which responder then
        // recognises and closes. The lambda holds this fixture, so TearDown has to replace it
        // before the fixture is destroyed.
        host::DefinirTratadorExcecao(
            [this](const std::exception& e) { erro_.Translate(nullptr, e); });
        // A modal window's own loop still delivers timer events, which is why a 10 ms poll can
        // answer a dialog while the test's code is blocked on it.
        vigia_.setInterval(10);
        QObject::connect(&vigia_, &QTimer::timeout, [this] { responder(); });
        vigia_.start();
    }
    void TearDown() override {
        vigia_.stop();
        host::DefinirTratadorExcecao({});
        db::Data_Base().close();
    }

    static void executar(const QString& sql) { db::Query(sql).execSql(); }

    // Closes every modal window other than a search window, noting what it said.
    void responder() {
        // A search window in front matches neither cast below and is left alone; the test's own
        // actions close it.
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal) return;
        if (auto* caixa = qobject_cast<QMessageBox*>(modal)) {
            vistas_.append(caixa->text());
            caixa->done(QMessageBox::Ok);
        } else if (auto* erro = qobject_cast<TF_Erro*>(modal)) {
            vistas_.append(QStringLiteral("TF_Erro"));
            erro->SpeedButton1Click();
        }
    }

    // Runs abrir; once the window's first search is done (and it stayed open) runs acoes.
    template <typename Janela, typename Abrir>
    auto comJanela(Janela& janela, const std::function<void()>& acoes, Abrir abrir) {
        // Queued, so acoes starts only after the code that emitted pronta has returned to the
        // event loop. The actions may then click, search again or close the window without doing
        // so from within the emitting call.
        const auto conexao =
            QObject::connect(&janela, &Janela::pronta, &janela, acoes, Qt::QueuedConnection);
        // Blocks until the window closes, which means acoes has to end by confirming or cancelling
        // it.
        auto resultado = abrir();
        // Tests open the same window several times. A connection left behind would run the earlier
        // acoes again on the next Open, with references to locals that may no longer exist.
        QObject::disconnect(conexao);
        return resultado;
    }

    // Codes (first statement column) of the rows the window shows.
    static QList<int> codigos(const pesquisa::ModeloPesquisa& modelo) {
        QList<int> lista;
        for (const auto& linha : modelo.resultado().rows)
            lista.append(linha.value(0).toInt());
        // Sorted so that comparisons ignore row order; tests about ordering read the model's rows
        // directly instead.
        std::sort(lista.begin(), lista.end());
        return lista;
    }

    // Static because the suite-level set-up and tear-down, which own it, run without a fixture
    // object.
    static inline test::TestDatabase* banco_ = nullptr;
    // As a member it is built anew for each test, after SetUpTestSuite has created the application
    // that widgets require.
    TF_Erro erro_;
    QTimer vigia_;
    QStringList vistas_;
};

// Defaults of the search parameters, compared field by field.
void esperarPadroes(const TF_PesquisaGlobal5Report::ParametrosPesquisa& p) {
    // Checked on a new window and again after Open has returned, whether confirmed or cancelled.
    // The parameters therefore last for one search only, and a caller has to set them again before
    // the next Open.
    EXPECT_TRUE(p.Sql.isEmpty());
    EXPECT_EQ(p.ResultField, QVariant(1));
    EXPECT_EQ(p.DefaultField, QVariant(2));
    EXPECT_EQ(p.DefaultOperator, QVariant(3));
    EXPECT_TRUE(p.nomeCampoAtivo.isEmpty());
    EXPECT_EQ(p.Style, 1);
    EXPECT_FALSE(p.utilizaMultiplasSelecao);
}

TEST_F(PesquisaTest, RichestMemberShowsItsControlsWithTheirTexts) {
    TF_PesquisaGlobal5Report janela;
    QStringList operadores;
    for (int i = 0; i < janela.ComboBox2->count(); ++i)
        operadores.append(janela.ComboBox2->itemText(i));
    // The order matters as well as the texts, since DefaultOperator picks an entry by position: 0
    // gives "Iniciado" here, whereas the second window starts its list with "Contendo".
    EXPECT_EQ(operadores,
              (QStringList{"Iniciado", "Finalizado", "Contendo", "=", "<", "<=", ">", ">=", "<>"}));
    EXPECT_EQ(janela.RB_Maiusculas->text(), QStringLiteral("&Maiúsculas"));
    EXPECT_EQ(janela.RB_Minusculas->text(), QStringLiteral("Mi&núsculas"));
    EXPECT_EQ(janela.RB_Identico->text(), QStringLiteral("&Idêntico"));
    EXPECT_TRUE(janela.RB_Maiusculas->isChecked());
    EXPECT_EQ(janela.CB_Ativos->text(), QStringLiteral("Ativos"));
    EXPECT_EQ(janela.CB_Inativos->text(), QStringLiteral("Inativos"));
    EXPECT_EQ(janela.B_OK->text(), QStringLiteral("&OK"));
    EXPECT_EQ(janela.B_Cancela->text(), QStringLiteral("&Cancela"));
    EXPECT_EQ(janela.B_Localiza->text(), QStringLiteral("&Localizar"));
    EXPECT_EQ(janela.B_Localiza->toolTip(), QStringLiteral("Localiza um registro"));
    EXPECT_EQ(janela.B_SelecionarTodos->toolTip(), QStringLiteral("Selecionar Todos"));
    EXPECT_EQ(janela.B_DesmarcarTodos->toolTip(), QStringLiteral("Desmarcar Todos"));
    EXPECT_EQ(janela.B_InverterSelecao->toolTip(), QStringLiteral("Inverter Seleção"));
    // The search button follows the word: it is disabled while the field is empty, so tests fill
    // Word_Search before clicking it.
    EXPECT_FALSE(janela.B_Localiza->isEnabled());
    janela.Word_Search->setText(QStringLiteral("x"));
    EXPECT_TRUE(janela.B_Localiza->isEnabled());
    janela.Word_Search->clear();
    EXPECT_FALSE(janela.B_Localiza->isEnabled());
    esperarPadroes(janela.parametrosPesquisa);
}

// One search per case: column, operator, case mode, word and the active check boxes; the rows
// found (a single row confirms the window at once and comes back as its result).
TEST_F(PesquisaTest, EachOperatorAndCaseModeFindsTheSameRowsOnEveryEngine) {
    // Selects the upper-case, lower-case or identical radio button in that order; the failure
    // label prints it as 0, 1 or 2.
    enum Modo { M, N, I };
    // Expected codes are in ascending order, as codigos returns them. With "sal", folding the case
    // finds "Sal 50% grosso", "Sal_fino" and "Salsa", so 3, 5 and 6; the identical mode finds
    // none, because those rows have a capital S. The wildcard cases prove that % and _ are taken
    // literally: % finds only row 3 rather than all seven.
    struct Caso {
        const char* coluna;
        const char* operador;
        Modo modo;
        const char* palavra;
        bool ativos, inativos;
        QList<int> esperados;
    } casos[] = {
        {"DESCRICAO", "Contendo", M, "açúcar", true, true, {1, 2, 7}},
        {"DESCRICAO", "Contendo", N, "AÇÚCAR", true, true, {1, 2, 7}},
        {"DESCRICAO", "Contendo", I, "açúcar", true, true, {7}},
        {"DESCRICAO", "Contendo", I, "Açúcar", true, true, {1}},
        {"DESCRICAO", "Contendo", I, "sal", true, true, {}},
        {"DESCRICAO", "Contendo", M, "sal", true, true, {3, 5, 6}},
        {"DESCRICAO", "Iniciado", M, "sal", true, false, {3, 6}},
        {"DESCRICAO", "Iniciado", M, "sal", false, true, {5}},
        {"DESCRICAO", "Iniciado", I, "Sal", true, true, {3, 5, 6}},
        {"DESCRICAO", "Finalizado", M, "GROSSO", true, true, {3}},
        {"DESCRICAO", "Finalizado", N, "MASCAVO", true, true, {2}},
        {"DESCRICAO", "Contendo", M, "%", true, true, {3}},
        {"DESCRICAO", "Contendo", I, "50%", true, true, {3}},
        {"DESCRICAO", "Contendo", M, "_", true, true, {5}},
        {"DESCRICAO", "Contendo", I, "_", true, true, {5}},
        {"DESCRICAO", "Contendo", I, "*", true, true, {}},
        {"DESCRICAO", "Contendo", M, "d'água", true, true, {4}},
        {"DESCRICAO", "=", M, "açúcar cristal", true, true, {1}},
        {"DESCRICAO", "<>", M, "SALSA", true, false, {1, 2, 3}},
        {"CODIGO", "=", I, "3", true, true, {3}},
        {"CODIGO", "<", I, "3", true, true, {1, 2}},
        {"CODIGO", "<=", I, "2", true, true, {1, 2}},
        {"CODIGO", ">", I, "5", true, true, {6, 7}},
        {"CODIGO", ">=", I, "6", true, false, {6}},
        {"GRUPO", "=", N, "tempero", false, true, {4, 5}},
    };
    // One window serves all the cases, so a setting that survived from one search would disturb
    // the next.
    TF_PesquisaGlobal5Report janela;
    for (const Caso& caso : casos) {
        const std::string rotulo = std::string(caso.coluna) + " " + caso.operador + " " +
                                   std::to_string(caso.modo) + " '" + caso.palavra + "'";
        // Set again on each turn because Open puts the defaults back. The active column is not
        // named, yet the check boxes filter, since the result has a column called ativo.
        janela.parametrosPesquisa.Sql = kProdutos;
        janela.parametrosPesquisa.ResultField = 0;
        QList<int> vistos;
        bool abriu = false;
        const auto resultado = comJanela(
            janela,
            [&] {
                abriu = true;
                janela.ComboBox1->setCurrentIndex(
                    janela.ComboBox1->findText(QString::fromUtf8(caso.coluna)));
                janela.ComboBox2->setCurrentIndex(
                    janela.ComboBox2->findText(QString::fromUtf8(caso.operador)));
                (caso.modo == M   ? janela.RB_Maiusculas
                 : caso.modo == N ? janela.RB_Minusculas
                                  : janela.RB_Identico)
                    ->setChecked(true);
                janela.Word_Search->setText(QString::fromUtf8(caso.palavra));
                // For a case with only inactive rows, both boxes are unchecked between these two
                // calls. setChecked does not emit clicked, and the empty vistas_ at the end
                // demands that this passing state raises no message.
                janela.CB_Ativos->setChecked(caso.ativos);
                janela.CB_Inativos->setChecked(caso.inativos);
                janela.B_Localiza->click();
                if (!janela.isVisible()) return;  // one row: confirmed
                // Read before cancelling, and only if the window is still open. A search without
                // rows also keeps it open, which gives an empty list here.
                vistos = codigos(janela.modelo());
                janela.B_Cancela->click();
            },
            [&] { return janela.Open(); });
        // Without this check, actions that never ran would look just like a search that found
        // nothing.
        ASSERT_TRUE(abriu) << rotulo;
        // A single expected row arrives through Open's result, not through vistos: code 7 comes
        // back as the text "7", because ResultField 0 is codigo. Any other number of rows must
        // have been cancelled, hence no value.
        if (caso.esperados.size() == 1) {
            ASSERT_TRUE(resultado.has_value()) << rotulo;
            EXPECT_EQ(*resultado, QStringList{QString::number(caso.esperados.front())}) << rotulo;
        } else {
            EXPECT_FALSE(resultado.has_value()) << rotulo;
            EXPECT_EQ(vistos, caso.esperados) << rotulo;
        }
    }
    EXPECT_TRUE(vistas_.isEmpty()) << vistas_.join(QStringLiteral(" | ")).toStdString();
}

TEST_F(PesquisaTest, ActiveFilterNeedsOneSituationAndColoursInactiveRows) {
    TF_PesquisaGlobal5Report janela;
    janela.parametrosPesquisa.Sql = kProdutos;
    janela.parametrosPesquisa.nomeCampoAtivo = QStringLiteral("ativo");
    bool painel = false;
    QList<int> inicio, depois, ambos;
    QColor corInativa, corAtiva;
    const auto resultado = comJanela(
        janela,
        [&] {
            painel = janela.Panel_Ativo->isVisible();
            inicio = codigos(janela.modelo());  // "Ativos" checked on showing
            // The click leaves no situation chosen, so the window asks for one instead of
            // searching. responder closes that message, and depois must equal inicio.
            janela.CB_Ativos->click();          // both unchecked: information, rows kept
            depois = codigos(janela.modelo());
            // This intermediate search yields 4, 5 and 7. Being more than one row it does not
            // confirm the window, which lets the next click restore both situations.
            janela.CB_Inativos->click();  // inactive only
            janela.CB_Ativos->click();    // both
            ambos = codigos(janela.modelo());
            const auto& m = janela.modelo();
            // With both situations shown, row 3 is code 4, whose ativo is 0, and row 0 is code 1,
            // whose ativo is 1.
            corInativa = m.data(m.index(3, 0), Qt::ForegroundRole).value<QColor>();  // 4
            corAtiva = m.data(m.index(0, 0), Qt::ForegroundRole).value<QColor>();
            janela.B_Cancela->click();
        },
        [&] { return janela.Open(); });
    EXPECT_FALSE(resultado.has_value());
    EXPECT_TRUE(painel);
    EXPECT_EQ(inicio, (QList<int>{1, 2, 3, 6}));
    EXPECT_EQ(depois, inicio);
    EXPECT_EQ(vistas_, QStringList{QStringLiteral("Informe uma das situações, \"Ativo\" ou "
                                                  "\"Inativo\" !")});
    EXPECT_EQ(ambos, (QList<int>{1, 2, 3, 4, 5, 6, 7}));
    EXPECT_EQ(corInativa, QColor(Qt::red));
    EXPECT_EQ(corAtiva, QColor(Qt::black));
    EXPECT_EQ(janela.Grid->palette().color(QPalette::Highlight), QColor(10, 36, 106));
    EXPECT_EQ(janela.Grid->palette().color(QPalette::HighlightedText), QColor(Qt::white));
    esperarPadroes(janela.parametrosPesquisa);
}

// "ATIVO" in the text (a literal, another column's name) is no active column; a named column
// the result lacks is none either.
TEST_F(PesquisaTest, ActiveColumnOnlyWhenTheResultHasIt) {
    // Without an active column the panel stays hidden and all seven rows appear. The last
    // statement has one under an accented alias, matched although the name given differs in case;
    // "Ativos" then applies on showing and leaves the four active rows.
    struct Caso {
        QString sql, nome;
        bool painel;
        int linhas;
    } casos[] = {
        {QStringLiteral("select codigo, descricao, 'INATIVO' situacao, grupo from "
                        "produto_busca where ativo = 1 or ativo = 0"),
         {},
         false,
         7},
        {QStringLiteral("select codigo, descricao, grupo from produto_busca"),
         QStringLiteral("flag_ativo"), false, 7},
        {QStringLiteral("select codigo, descricao, grupo, ativo as \"Situação\" from "
                        "produto_busca"),
         QStringLiteral("SITUAÇÃO"), true, 4},
    };
    TF_PesquisaGlobal5Report janela;
    for (const Caso& caso : casos) {
        janela.parametrosPesquisa.Sql = caso.sql;
        janela.parametrosPesquisa.nomeCampoAtivo = caso.nome;
        // Begins as the opposite of the expected value, as linhas begins at -1, so actions that
        // never ran cannot pass.
        bool painel = !caso.painel;
        int linhas = -1;
        QStringList lista;
        comJanela(
            janela,
            [&] {
                painel = janela.Panel_Ativo->isVisible();
                linhas = int(janela.modelo().linhas());
                for (int i = 0; i < janela.ComboBox1->count(); ++i)
                    lista.append(janela.ComboBox1->itemText(i));
                janela.B_Cancela->click();
            },
            [&] { return janela.Open(); });
        EXPECT_EQ(painel, caso.painel) << caso.sql.toStdString();
        EXPECT_EQ(linhas, caso.linhas) << caso.sql.toStdString();
        // The active column is filtered through the check boxes, so it must be missing from the
        // searchable columns even under its alias.
        if (caso.painel) {
            EXPECT_EQ(lista, (QStringList{"CODIGO", "DESCRICAO", "GRUPO"}));
        }
    }
}

TEST_F(PesquisaTest, MultipleSelectionWithTheThreeButtonsReturnsTheTickedRows) {
    TF_PesquisaGlobal5Report janela;
    janela.parametrosPesquisa.Sql = QStringLiteral(
        "select case when codigo = 6 then '1' else '0' end sel, codigo, descricao, "
        "ativo from produto_busca order by codigo");
    // Counts from zero and includes the sel column: 0 is sel, 1 is codigo, 2 is descricao.
    janela.parametrosPesquisa.ResultField = 2;
    janela.parametrosPesquisa.utilizaMultiplasSelecao = true;
    QList<int> marcadasInicio, todas, nenhuma, invertidas;
    int linhaAtual = -1;
    QStringList lista;
    bool botoes = false;
    const auto marcadas = [&] { return janela.modelo().linhasMarcadas(); };
    const auto resultado = comJanela(
        janela,
        [&] {
            botoes = janela.Panel_Selecao->isVisible();
            for (int i = 0; i < janela.ComboBox1->count(); ++i)
                lista.append(janela.ComboBox1->itemText(i));
            marcadasInicio = marcadas();  // from the statement's SEL column
            // Makes row 2 current so that linhaAtual can show that the three buttons change ticks
            // without moving the current row.
            janela.Grid->setCurrentIndex(janela.modelo().index(2, 1));
            janela.B_SelecionarTodos->click();
            todas = marcadas();
            janela.B_DesmarcarTodos->click();
            nenhuma = marcadas();
            // The window exposes its model as const; the cast lets the test tick row 0 as the user
            // would in the grid. Inverting {0} among four rows then gives {1, 2, 3}.
            auto& modelo = const_cast<pesquisa::ModeloPesquisa&>(janela.modelo());
            modelo.setData(modelo.index(0, 0), Qt::Checked, Qt::CheckStateRole);
            janela.B_InverterSelecao->click();
            invertidas = marcadas();
            linhaAtual = janela.Grid->currentIndex().row();
            janela.B_OK->click();
        },
        [&] { return janela.Open(); });
    EXPECT_TRUE(botoes);
    EXPECT_EQ(lista, (QStringList{"CODIGO", "DESCRICAO"}));
    EXPECT_EQ(marcadasInicio, QList<int>{3});  // active rows 1, 2, 3, 6
    EXPECT_EQ(todas, (QList<int>{0, 1, 2, 3}));
    EXPECT_TRUE(nenhuma.isEmpty());
    EXPECT_EQ(invertidas, (QList<int>{1, 2, 3}));
    EXPECT_EQ(linhaAtual, 2);
    ASSERT_TRUE(resultado.has_value());
    // Rows 1, 2 and 3 of the active rows are codes 2, 3 and 6, and their descriptions come back in
    // row order. The current row plays no part in the result.
    EXPECT_EQ(*resultado, (QStringList{"AÇÚCAR MASCAVO", "Sal 50% grosso", "Salsa"}));
    esperarPadroes(janela.parametrosPesquisa);

    // A double click ticks its row and confirms.
    janela.parametrosPesquisa.Sql = kProdutos;
    // These settings are needed again because the Open above restored the defaults.
    janela.parametrosPesquisa.ResultField = 0;
    janela.parametrosPesquisa.utilizaMultiplasSelecao = true;
    const auto duplo = comJanela(
        janela, [&] { janela.GridDblClick(1); }, [&] { return janela.Open(); });
    // Row index 1 is code 2. Nothing was ticked beforehand, so only the double-clicked row is
    // returned.
    EXPECT_EQ(duplo, QStringList{QStringLiteral("2")});
}

TEST_F(PesquisaTest, OneRowConfirmsAtOnceAndDefaultsComeBackAfterCancel) {
    TF_PesquisaGlobal5Report janela;
    janela.parametrosPesquisa.Sql =
        QStringLiteral("select codigo, descricao, ativo from produto_busca where codigo in (4, 6)");
    // Code 6 is the only active row: the search run on showing confirms it.
    EXPECT_EQ(janela.Open(), QStringList{QStringLiteral("Salsa")});
    esperarPadroes(janela.parametrosPesquisa);

    // A reference to the window's own parameters. Each field is given a value other than its
    // default, so the check after cancelling proves that every one of them was put back.
    auto& p = janela.parametrosPesquisa;
    p.Sql = kProdutos;
    p.ResultField = 0;
    p.DefaultField = 0;
    p.DefaultOperator = 0;
    p.nomeCampoAtivo = QStringLiteral("ATIVO");
    p.Style = 2;
    p.utilizaMultiplasSelecao = true;
    QString coluna, operador;
    const auto cancelado = comJanela(
        janela,
        [&] {
            coluna = janela.ComboBox1->currentText();
            operador = janela.ComboBox2->currentText();
            // Escape acts as cancel here, unlike in the message dialog, and Open returns no value.
            QTest::keyClick(&janela, Qt::Key_Escape);
        },
        [&] { return janela.Open(); });
    EXPECT_FALSE(cancelado.has_value());
    EXPECT_EQ(coluna, QStringLiteral("CODIGO"));
    EXPECT_EQ(operador, QStringLiteral("Iniciado"));
    esperarPadroes(janela.parametrosPesquisa);
}

TEST_F(PesquisaTest, StatementErrorShowsTheErrorDialogAndTheWindowStaysOpen) {
    TF_PesquisaGlobal5Report janela;
    janela.parametrosPesquisa.Sql = kProdutos;
    bool aberta = false;
    QList<int> linhas;
    comJanela(
        janela,
        [&] {
            // Dropped only after the first search has succeeded, so that the window is open with
            // rows when the next statement fails.
            executar(QStringLiteral("DROP TABLE produto_busca"));
            janela.Word_Search->setText(QStringLiteral("sal"));
            janela.B_Localiza->click();
            aberta = janela.isVisible();
            // The failed search must leave the earlier result in place: the active rows found on
            // showing, not an empty grid.
            linhas = codigos(janela.modelo());
            janela.B_Cancela->click();
        },
        [&] { return janela.Open(); });
    EXPECT_EQ(vistas_, QStringList{QStringLiteral("TF_Erro")});
    EXPECT_TRUE(aberta);
    EXPECT_EQ(linhas, (QList<int>{1, 2, 3, 6}));
}

TEST_F(PesquisaTest, PlainSearchBindsWordSearchSortsByTitleAndKeepsTheChosenRow) {
    TF_PesquisaGlobal janela;
    // A sub-select with its own WHERE and ORDER BY before the outer ones.
    janela.Sql = QStringLiteral(
        "select codigo, descricao from produto_busca p where exists (select 1 from produto_busca "
        "q where q.codigo = p.codigo order by q.codigo) and upper(descricao) like :WordSearch "
        "order by codigo");
    // This window counts the result column from one, so 2 is descricao, whereas the report window
    // above counts from zero.
    janela.ResultField = 2;
    QString inicial;
    QList<int> primeira, iniciado, asc, desc;
    const auto resultado = comJanela(
        janela,
        [&] {
            inicial = janela.Word_Search->text();
            primeira = codigos(janela.modelo());
            // The surrounding spaces must be dropped and the word upper-cased, since the statement
            // compares upper(descricao); "SAL" at the start then matches 3, 5 and 6.
            janela.Word_Search->setText(QStringLiteral(" sal "));
            janela.RB_Iniciado->setChecked(true);
            janela.B_Pesquisar->click();
            iniciado = codigos(janela.modelo());
            // Emits the header's signal directly in place of a mouse click. The first click on a
            // title sorts ascending, the second on the same title descending, and the sort must
            // replace the outer ORDER BY, not the one inside the sub-select.
            emit janela.Grid->horizontalHeader()->sectionClicked(1);
            asc.append(janela.modelo().resultado().rows.front().value(0).toInt());
            emit janela.Grid->horizontalHeader()->sectionClicked(1);
            desc.append(janela.modelo().resultado().rows.front().value(0).toInt());
            // After the descending sort the rows are 6, 5, 3, so index 1 is code 5, "Sal_fino".
            // Had the sort been lost, the same index would also be code 5, which is why asc and
            // desc are checked separately.
            janela.Grid->setCurrentIndex(janela.modelo().index(1, 0));
            janela.B_OK->click();
        },
        [&] { return janela.Open(); });
    EXPECT_EQ(inicial, QStringLiteral("%"));
    EXPECT_EQ(primeira, (QList<int>{1, 2, 3, 4, 5, 6, 7}));
    EXPECT_EQ(iniciado, (QList<int>{3, 5, 6}));
    EXPECT_EQ(asc, QList<int>{3});   // "Sal 50% grosso" < "Sal_fino" < "Salsa"
    EXPECT_EQ(desc, QList<int>{6});  // descending: "Salsa" first
    EXPECT_EQ(resultado, QVariant(QStringLiteral("Sal_fino")));
    // Campo counts from zero, unlike ResultField, and still gives the chosen row's values after
    // the window has closed.
    EXPECT_EQ(janela.Campo(0).toInt(), 5);
    EXPECT_EQ(janela.QuantidadeCampos(), 2);

    const auto cancelado = comJanela(
        janela, [&] { janela.B_Cancela->click(); }, [&] { return janela.Open(); });
    EXPECT_TRUE(cancelado.isNull());
    // Cancelling has to clear the row kept from the previous confirmation, or Campo(0) would still
    // give 5.
    EXPECT_TRUE(janela.Campo(0).isNull());
}

TEST_F(PesquisaTest, FailedTitleSortShowsFilterErrorAndReopensThePreviousStatement) {
    TF_PesquisaGlobal janela;
    janela.Sql = QStringLiteral(
        "select codigo, descricao from produto_busca where upper(descricao) like :WordSearch");
    comJanela(
        janela,
        [&] {
            // The window needs its first search to succeed, so the table goes away only now, just
            // before the title click.
            executar(QStringLiteral("DROP TABLE produto_busca"));
            emit janela.Grid->horizontalHeader()->sectionClicked(0);
            janela.B_Cancela->click();
        },
        [&] { return janela.Open(); });
    // The sorted statement fails ("Erro no filtro!"); reopening the previous one fails too.
    EXPECT_EQ(vistas_, (QStringList{QStringLiteral("Erro no filtro!"), QStringLiteral("TF_Erro")}));
}

TEST_F(PesquisaTest, SecondMemberReturnsTheResultColumnAndSortsByTitle) {
    TF_PesquisaGlobal2 janela;
    QStringList operadores;
    for (int i = 0; i < janela.ComboBox2->count(); ++i)
        operadores.append(janela.ComboBox2->itemText(i));
    // "Contendo" comes first here and "Iniciado" second, the reverse of the report window, so
    // operator positions are not interchangeable between the two.
    EXPECT_EQ(operadores,
              (QStringList{"Contendo", "Iniciado", "Finalizado", "=", "<", "<=", ">", ">=", "<>"}));
    EXPECT_EQ(janela.B_Localiza->text(), QStringLiteral("&Pesquisar"));
    QString coluna, operador;
    QList<int> achados;
    int primeiroDesc = -1;
    bool semAtivo = false, semSelecao = false;
    // The 2 passed to Open after the statement is the result column counted from one, which is
    // descricao in kProdutos.
    const QVariant valor = comJanela(
        janela,
        [&] {
            coluna = janela.ComboBox1->currentText();
            operador = janela.ComboBox2->currentText();
            // The statement does return ativo, yet this window shows neither the situation panel
            // nor the selection panel.
            semAtivo = !janela.Panel_Ativo->isVisible();
            semSelecao = !janela.Panel_Selecao->isVisible();
            // Matching must fold accented letters too: "ÇÚ" has to find "Açúcar", "AÇÚCAR" and
            // "açúcar", that is 1, 2 and 7. Return in the field starts the search just as the
            // button does.
            janela.Word_Search->setText(QStringLiteral("ÇÚ"));
            QTest::keyClick(janela.Word_Search, Qt::Key_Return);
            achados = codigos(janela.modelo());
            emit janela.Grid->horizontalHeader()->sectionClicked(0);
            // The second click turns the order into 7, 2, 1, so row 1 chosen below is code 2,
            // "AÇÚCAR MASCAVO".
            emit janela.Grid->horizontalHeader()->sectionClicked(0);
            primeiroDesc = janela.modelo().resultado().rows.front().value(0).toInt();
            janela.Grid->setCurrentIndex(janela.modelo().index(1, 0));
            janela.B_OK->click();
        },
        [&] { return janela.Open(kProdutos, 2, 1, 0, 1); });
    EXPECT_EQ(coluna, QStringLiteral("DESCRICAO"));
    EXPECT_EQ(operador, QStringLiteral("Contendo"));
    EXPECT_TRUE(semAtivo);
    EXPECT_TRUE(semSelecao);
    EXPECT_EQ(achados, (QList<int>{1, 2, 7}));
    EXPECT_EQ(primeiroDesc, 7);
    EXPECT_EQ(valor, QVariant(QStringLiteral("AÇÚCAR MASCAVO")));

    const QVariant cancelado = comJanela(
        janela, [&] { janela.B_Cancela->click(); }, [&] { return janela.Open(kProdutos, 2); });
    EXPECT_TRUE(cancelado.isNull());
}

TEST_F(PesquisaTest, FifthMemberOrdersByItsColumnAndLeavesRowidOut) {
    TF_PesquisaGlobal5 janela;
    QStringList lista;
    QList<int> ordem;
    const QVariant valor = comJanela(
        janela,
        [&] {
            for (int i = 0; i < janela.ComboBox1->count(); ++i)
                lista.append(janela.ComboBox1->itemText(i));
            // The rowid column is hidden from the search list but still comes first in each row,
            // so codigo is at position 1. codigos would read 10, 20 and so on, and would also sort
            // away the order being tested.
            for (const auto& linha : janela.modelo().resultado().rows)
                ordem.append(linha.value(1).toInt());
            janela.Grid->setCurrentIndex(janela.modelo().index(0, 0));
            janela.B_OK->click();
        },
        [&] {
            return janela.Open(QStringLiteral("select codigo * 10 as rowid, codigo, descricao from "
                                              "produto_busca order by codigo desc"),
                               3, 1, 3, 0, QStringLiteral("codigo"));
        });
    EXPECT_EQ(lista, (QStringList{"CODIGO", "DESCRICAO"}));
    // The statement asks for descending codes, but the column name given as Open's last argument
    // takes its place and sorts ascending.
    EXPECT_EQ(ordem, (QList<int>{1, 2, 3, 4, 5, 6, 7}));
    // Result column 3 counts from one and includes rowid, which makes it descricao; the first row
    // is code 1.
    EXPECT_EQ(valor, QVariant(QStringLiteral("Açúcar cristal")));
}

}  // namespace
}  // namespace esteira::dialogs
