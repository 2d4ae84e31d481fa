/*
 * Runs one label request on a detached worker thread: CriarEtq copies the request and starts
 * Execute, and executarEtiquetas takes the labels one by one through numbering, validation,
 * recording, shelf allocation and printing. The steps pass data through the job's own copy of the
 * request, and validouEtq is the gate that lets the next step run. Failures take two routes: a
 * rejected label is reported and the loop goes on, while ParadaJob or an uncaught exception leaves
 * the loop and ends the run. Screen updates and operator messages run on the UI thread while the
 * worker waits. Execute finishes through concluir, which wakes aguardarTermino.
 */
#include "labels/gera_etiqueta_testeira.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QProgressBar>
#include <QStatusBar>
#include <QThread>
#include <QWidget>
#include <cmath>
#include <thread>
#include <utility>

#include "db/connection.h"
#include "db/database_error.h"
#include "db/query.h"
#include "db/sql_parameters.h"
#include "host/canal_operador.h"
#include "host/rotinas_banco.h"
#include "host/trabalhos_pendentes.h"
#include "labels/aviso_impressora.h"
#include "labels/cancelamento_etiqueta.h"
#include "labels/erro_etiqueta.h"
#include "labels/lote_abate_etiqueta.h"
#include "labels/lote_entrada_etiqueta.h"
#include "labels/numero_caixa.h"
#include "labels/parametros_etiqueta.h"
#include "labels/prateleira.h"
#include "labels/saida_impressora.h"
#include "labels/segunda_via.h"
#include "labels/trava_impressao.h"
#include "labels/validacao_etiqueta.h"
#include "regional/regional.h"

namespace esteira::labels {

namespace {

Q_LOGGING_CATEGORY(lcJob, "esteira.labels.job")

// Ends the job's run at once, after the step that threw it has told the operator why.
struct ParadaJob {};

// An invalid date becomes a null QVariant instead of a QVariant holding an invalid QDateTime, so
// the layout's parameter is null.
QVariant dataHora(const QDateTime& valor) {
    return valor.isValid() ? QVariant(valor) : QVariant();
}

}  // namespace

TGeraEtiquetaTesteira::~TGeraEtiquetaTesteira() = default;

// The caller gets the job back while it may already be running, so results should be read only
// after FprocessoTerminado is true. The request is copied before the thread starts; widgets and
// queries it points to are shared, not duplicated, and must outlive the run.
std::shared_ptr<TGeraEtiquetaTesteira> TGeraEtiquetaTesteira::CriarEtq(const TEtiqueta& etiqueta,
                                                                       bool etiquetaInterna) {
    // The constructor is private, which rules out std::make_shared.
    std::shared_ptr<TGeraEtiquetaTesteira> job(new TGeraEtiquetaTesteira);
    job->etiqueta = etiqueta;
    if (etiquetaInterna) {
        job->etiqueta.etiquetaInterna = true;
        // An internal label is printed once and carries the count as data: a request for 3 gives
        // one pass of the loop with quantidadeEtiquetasInternas = 3, which montarParametros hands
        // to the layout.
        job->quantidadeEtiquetasInternas = job->etiqueta.qtdEtiquetas;
        job->etiqueta.qtdEtiquetas = 1;
    } else {
        // Clearing the query keeps montarParametros from adding the extra parameters to an
        // ordinary label.
        job->etiqueta.Q_ParametrosAdicionais = nullptr;
        job->etiqueta.atualizarQuantidadeEtiquetasInternasImpressas = false;
        job->etiqueta.etiquetaInterna = false;
    }
    // A blank name falls back to data_base. The name is not used to open a connection: conexao
    // only compares it with the main connection's name and throws when they differ.
    const QString banco = job->etiqueta.dataBaseName.trimmed();
    job->dataBaseNameThread = banco.isEmpty() ? QStringLiteral("data_base") : banco;
    // The worker keeps the job alive until its run has ended; LibExit waits for the run through
    // the registration, since the run uses the data module's connection.
    std::thread([job, trabalho = host::registrarTrabalho(QStringLiteral("etiqueta"))]() mutable {
        // The registration above is made in the lambda's capture, so on the caller's thread,
        // before the worker exists; a shutdown that starts right after CriarEtq therefore already
        // finds the run registered.
        job->Execute();
        job.reset();  // the worker's share goes before LibExit may see the run as ended
        trabalho.concluir();
    }).detach();
    return job;
}

// Returns at once when the run has already ended. On the application's main thread it alternates
// between serving events and short waits, because a plain wait there would block the very thread
// the worker is waiting for.
void TGeraEtiquetaTesteira::aguardarTermino() {
    const QCoreApplication* aplicacao = QCoreApplication::instance();
    // Without an application object there are no events to serve, and the plain wait is used.
    const bool threadPrincipal = aplicacao && QThread::currentThread() == aplicacao->thread();
    std::unique_lock trava(mutexTermino_);
    while (!FprocessoTerminado) {
        if (!threadPrincipal) {
            termino_.wait(trava);
            continue;
        }
        // The job needs this thread for its messages and screen updates: keep serving them.
        trava.unlock();
        // The mutex is released around this call, since handlers may run for long and concluir
        // needs the mutex to set the flag.
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        trava.lock();
        // A notification sent while events were being served is missed here; the time limit bounds
        // the delay to about 10 ms before the flag is tested again.
        termino_.wait_for(trava, std::chrono::milliseconds(10));
    }
}

void TGeraEtiquetaTesteira::Execute() {
    // Without the spooler the lock is held for the whole run, so the labels of two such jobs never
    // interleave. Spooled jobs don't take it and may run side by side.
    const bool usaTrava = !etiqueta.usaSpoolImpressora;
    if (usaTrava) travaImpressaoEtiquetas().Enter();
    // Nothing thrown by the steps may pass this point: an exception leaving the thread's function
    // would terminate the process, and concluir would not be reached. ParadaJob is swallowed
    // silently because its message has already been shown.
    try {
        executarEtiquetas();
    } catch (const ParadaJob&) {
    } catch (const std::exception& erro) {
        relatar(host::MensagemExcecao(erro), 20, true);
    } catch (...) {
        relatar(QStringLiteral("Erro inesperado na geração da etiqueta."), 20, true);
    }
    concluir();
    if (usaTrava) travaImpressaoEtiquetas().Leave();
}

void TGeraEtiquetaTesteira::concluir() {
    {
        // The flag is atomic, yet it is set under the mutex: otherwise it could change between a
        // waiter's test and its wait, and the notification would be lost.
        std::lock_guard trava(mutexTermino_);
        FprocessoTerminado = true;
    }
    termino_.notify_all();
}

// Runs the labels in sequence on the worker thread. Within a label the order matters: the lot is
// recorded first because the slaughter pieces and the shelf refer to its id, and printing comes
// last so that a label is printed only for a box whose enabled steps succeeded.
void TGeraEtiquetaTesteira::executarEtiquetas() {
    etiqueta.iteracaoEtiquetas = 0;
    FprocessoTerminado = false;
    // The status text shows the number asked for; the gauge counts the labels really made.
    const int pedidas = etiqueta.qtdEtiquetas;
    // Zero or a negative quantity still makes one label. With 0 asked for, the status text reads
    // "1 de 0" while the gauge's maximum is 1.
    if (etiqueta.qtdEtiquetas <= 0) etiqueta.qtdEtiquetas = 1;
    atualizarTelaInicio(pedidas);

    for (int i = 0; i < etiqueta.qtdEtiquetas; ++i) {
        // Terminate is honoured only here, so a label already begun is carried through to its end.
        if (terminado_) break;
        etiqueta.iteracaoEtiquetas += 1;
        // The ids of the previous label's records are dropped before anything can fail; a
        // cancellation would otherwise undo records of a label that was already completed.
        etiqueta.idLoteEntradaGerado = QVariant();
        idContaCorrenteReprocesso_ = QVariant();
        encerrarItemGenerico_ = false;

        bool semNumero = false;
        // A number supplied with the request serves the first label only. With "A1" and three
        // labels, the first keeps "A1" and the other two get generated numbers. ISENTO, in upper
        // or lower case, is kept for all of them.
        if (etiqueta.numeroCaixa.toUpper() != QLatin1String("ISENTO") &&
            (etiqueta.numeroCaixa.isEmpty() || etiqueta.iteracaoEtiquetas > 1)) {
            etiqueta.numeroCaixa = GerarNumeroCaixa();
            semNumero = etiqueta.numeroCaixa.isEmpty();
        }

        // The gate starts open for each label, so one rejected label does not stop the following
        // ones.
        validouEtq = true;
        etiqueta.retornoValidacaoTesteira = true;
        if (semNumero) {
            // A box without its number is neither recorded nor printed.
            validouEtq = false;
            relatar(QStringLiteral("Número da caixa não gerado! Verifique o formato do número de "
                                   "caixa da empresa e o código de fábrica da linha."),
                    20, true);
        }
        if (validouEtq && etiqueta.validaTesteira) Validar();
        if (validouEtq && etiqueta.geraLoteEntrada) {
            etiqueta.producao = 1;
            GerarLoteEntrada();
        }
        if (etiqueta.atualizaLoteAbate == 1 && validouEtq) AtualizarLoteAbate();
        if (validouEtq && etiqueta.atualizaPrateleira) AtualizarPrateleira();
        if (validouEtq && etiqueta.imprimeTesteira) {
            // The mark is made before printing and taken back when either layout is not printed.
            if (etiqueta.seta2ViaImpressa) MarcarSegundaVia();
            // The secondary label only follows a printed primary one.
            const bool impressa = ImprimirLayout(false) && ImprimirLayout(true);
            if (!impressa && etiqueta.seta2ViaImpressa) DesmarcarSegundaVia();
        }
        etiqueta.retornoValidacaoTesteira = validouEtq;

        // Runs for rejected labels too, so the gauge advances once per pass of the loop.
        atualizarTelaEtiqueta();

        if (validouEtq) {
            // With printing switched off there is no print result to wait for, and the weighing is
            // confirmed on validation alone.
            if (etiquetaImpressa || !etiqueta.imprimeTesteira)
                confirmarPesagem();
            else
                etiqueta.retornoValidacaoTesteira = etiquetaImpressa;
        } else {
            etiqueta.retornoValidacaoTesteira = etiquetaImpressa;
        }
    }
}

// The message travels through public members because MostrarMensagem takes no arguments; they keep
// the last message afterwards, so the requester can still read it.
void TGeraEtiquetaTesteira::relatar(const QString& texto, int tamanhoFonte, bool somErro) {
    mensagemSincronizada = texto;
    tamanhoFonteMsg = tamanhoFonte;
    disparaSomErro = somErro;
    MostrarMensagem();
}

void TGeraEtiquetaTesteira::MostrarMensagem() {
    host::exibirMensagemOperador(mensagemSincronizada, tamanhoFonteMsg, disparaSomErro);
}

// Gives the application's shared main connection, which the job does not own. A request that names
// another database fails here with DatabaseError at the first step that needs data.
db::Connection& TGeraEtiquetaTesteira::conexao() const {
    db::Connection& principal = db::Data_Base();
    if (dataBaseNameThread.compare(principal.databaseName(), Qt::CaseInsensitive) != 0)
        throw db::DatabaseError(
            QStringLiteral("Banco de dados %1 não encontrado").arg(dataBaseNameThread));
    return principal;
}

// ---- screen updates: on the UI thread, the worker waiting ------------------------------------

void TGeraEtiquetaTesteira::atualizarTelaInicio(int pedidas) {
    QStatusBar* barraStatus = etiqueta.BarraStatus;
    QProgressBar* barraProgressao = etiqueta.BarraProgressao;
    const int quantidade = etiqueta.qtdEtiquetas;
    // With neither widget there is nothing to show, and the wait for the UI thread is avoided.
    if (!barraStatus && !barraProgressao) return;
    // Capturing locals by reference is valid only because the worker waits until the lambda has
    // run.
    host::executarNaThreadPrincipal([&] {
        if (barraStatus) {
            barraStatus->clearMessage();
            barraStatus->showMessage(QStringLiteral("Etiquetas : 1 de ") +
                                     QString::number(pedidas));
        }
        if (barraProgressao) {
            barraProgressao->setMinimum(0);
            // The maximum is the corrected quantity, matching the single step that
            // atualizarTelaEtiqueta adds per label.
            barraProgressao->setMaximum(quantidade);
            barraProgressao->setValue(0);
        }
    });
}

namespace {

void reabrir(db::Query* consulta) {
    consulta->close();
    consulta->open();
}

// Reopens the balance keeping the current product; closed again when it comes back empty.
void atualizarSaldo(db::Query& saldo) {
    // The product has to be read before the query is closed, since reopening it loses the current
    // row.
    const QString codigo =
        saldo.active() && !saldo.eof() && saldo.hasField(QStringLiteral("CODIGO_PRODUTO"))
            ? saldo.field(QStringLiteral("CODIGO_PRODUTO")).asString()
            : QString();
    reabrir(&saldo);
    if (!codigo.isEmpty()) {
        // Searches from the top for the remembered product. When it is no longer in the result,
        // the cursor goes back to the first row instead of staying past the end.
        for (saldo.first(); !saldo.eof(); saldo.next())
            if (saldo.field(QStringLiteral("CODIGO_PRODUTO")).asString() == codigo) break;
        if (saldo.eof()) saldo.first();
    }
    if (saldo.isEmpty()) saldo.close();
}

// Runs one screen step; its failure is of no consequence to the label.
template <typename Passo>
void ignorandoErros(Passo passo) {
    try {
        passo();
    } catch (const std::exception& erro) {
        qCInfo(lcJob) << "atualização de tela falhou:" << host::MensagemExcecao(erro);
    }
}

}  // namespace

void TGeraEtiquetaTesteira::atualizarTelaEtiqueta() {
    const TEtiqueta& e = etiqueta;
    // As at the start of the run, the UI thread is left alone when the request has nothing to
    // refresh.
    if (!e.BarraProgressao && !e.BarraStatus && !e.Q_Rastreabilidade && !e.Q_Resumo &&
        !e.Q_BuscaPallet && !e.Q_SaldoProducao)
        return;
    // The pallet failure is only noted on the UI thread and reported once that call has returned,
    // because relatar makes a UI-thread call of its own. Unlike the other queries, this failure is
    // shown to the operator, but it does not reject the label.
    bool falhouPallet = false;
    host::executarNaThreadPrincipal([&] {
        // Adds to the value on screen: three labels take the gauge from 0 to 3.
        if (e.BarraProgressao) e.BarraProgressao->setValue(e.BarraProgressao->value() + 1);
        if (e.BarraStatus)
            e.BarraStatus->showMessage(QStringLiteral("Etiquetas Impressas: ") +
                                       QString::number(e.iteracaoEtiquetas) +
                                       QStringLiteral(" de ") + QString::number(e.qtdEtiquetas));
        if (e.Q_Rastreabilidade) ignorandoErros([&] { reabrir(e.Q_Rastreabilidade); });
        if (e.Q_Resumo) ignorandoErros([&] { reabrir(e.Q_Resumo); });
        if (e.Q_BuscaPallet) {
            try {
                reabrir(e.Q_BuscaPallet);
            } catch (const std::exception&) {
                falhouPallet = true;
            }
        }
        if (e.Q_SaldoProducao) ignorandoErros([&] { atualizarSaldo(*e.Q_SaldoProducao); });
    });
    if (falhouPallet)
        relatar(QStringLiteral("Problemas com a impressão da Etiqueta Pallet!"), 20, true);
}

void TGeraEtiquetaTesteira::confirmarPesagem() {
    QWidget* painel = etiqueta.pnlConfirmaPesagem;
    if (painel) host::executarNaThreadPrincipal([painel] { painel->show(); });
    // The pause is on the worker, between two separate UI calls, so the UI thread is free to paint
    // the panel. It also applies without a panel and so spaces out consecutive labels.
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    if (painel) host::executarNaThreadPrincipal([painel] { painel->hide(); });
}

// ---- printing -----------------------------------------------------------------------------

bool TGeraEtiquetaTesteira::ImprimirLayout(bool secundaria) {
    // An id whose whole part is zero or less means that there is no secondary layout. Returning
    // true lets the caller's && count the label as printed, and etiquetaImpressa keeps the
    // primary's result.
    if (secundaria && std::trunc(etiqueta.idLayoutImpressaoSecundaria) <= 0) return true;
    const double idLayout =
        secundaria ? etiqueta.idLayoutImpressaoSecundaria : etiqueta.idLayoutImpressao;
    // A named local, so that it lives until the method returns and covers both printing paths;
    // caixaAviso takes precedence over the box number when it is filled in.
    const CaixaEmImpressao emImpressao(etiqueta.caixaAviso.isEmpty() ? etiqueta.numeroCaixa
                                                                     : etiqueta.caixaAviso);

    db::Query layout(
        QStringLiteral("SELECT L.ID_LAYOUT_EXP, L.DESCRICAO, L.PREFIXO, L.EXTENSAO, L.TIPO, "
                       "L.ID_IDIOMA, L.SQL, L.ATIVO, COALESCE(L.NOVO_LAYOUT, 0) NOVO_LAYOUT FROM "
                       "KESTO_VEN.LAYOUT_EXP L WHERE L.ID_LAYOUT_EXP = :ID_LAYOUT"),
        conexao());
    layout.bind(QStringLiteral("ID_LAYOUT"), idLayout, db::ParamType::Float);
    layout.open();
    // A missing layout ends the whole job and not just this label: the remaining labels use the
    // same layout id and would fail in the same way.
    if (layout.isEmpty()) {
        relatar(QStringLiteral("Verifique a existência do Layout Informado(") +
                    textoIdLayout(idLayout) + QStringLiteral(")!"),
                20, true);
        throw ParadaJob{};
    }

    bool impressa = false;
    // The primary layout's use is stamped unless the request says it was stamped already; that
    // flag does not cover the secondary layout, whose use is stamped on every call.
    const bool marcarUso = secundaria || !etiqueta.usoLayoutMarcado;
    // Only the value 1 selects the template path. A null is read as 0 by the query and goes to the
    // field-list path.
    if (layout.field(QStringLiteral("NOVO_LAYOUT")).asInteger() != 1) {
        impressa = ImprimirLayoutLegado(layout, idLayout, marcarUso);
    } else {
        // A failure in the template path is reported and counts as not printed, so the job
        // continues with the next label. What the field-list path throws is not caught here and
        // ends the run.
        try {
            TParametrosEtiquetaList parametros;
            montarParametros(parametros, layout.field(QStringLiteral("SQL")).asString(), false);
            impressa =
                parametros.ImprimirEtiqueta(etiqueta.portaImpressora, etiqueta.sqlFixaImpressao,
                                            QString(), idLayout, marcarUso);
        } catch (const std::exception& erro) {
            relatar(host::MensagemExcecao(erro), 20, true);
        }
    }
    // Each call overwrites the result: after a secondary layout, the member holds the secondary's
    // outcome.
    etiquetaImpressa = impressa;
    return impressa;
}

void TGeraEtiquetaTesteira::montarParametros(TParametrosEtiquetaList& lista, const QString& sql,
                                             bool legado) const {
    // A parameter is offered only if the layout's statement declares it, which keeps undeclared
    // names out of the list.
    const db::SqlParameters declarados = db::scanParameters(sql);
    const TEtiqueta& e = etiqueta;
    // The value arrives as a function and is called only for a declared name, so the database
    // lookups for MAQUINA and the company cost nothing in layouts that don't ask for them.
    const auto incluir = [&](const char* nome, quint8 tipo, auto valor) {
        const QString texto = QString::fromLatin1(nome);
        if (declarados.indexOf(texto) >= 0) lista.Add(texto, QVariant(valor()), tipo);
    };
    // Only the template set offers these names.
    const auto incluirModelo = [&](const char* nome, quint8 tipo, auto valor) {
        if (!legado) incluir(nome, tipo, valor);
    };
    const auto empresa = [&]() -> QVariant {
        if (e.idLinhaProducao == 0) return e.codigoEmpresa;
        const QVariant linha = host::BuscaValor(
            QStringLiteral("KESTO_PCP.LINHA_PRODUCAO"), QStringLiteral("CODIGO_EMPRESA"),
            QStringLiteral("ID_LINHA_PRODUCAO"), e.idLinhaProducao);
        if (legado && (linha.isNull() || linha.toString().trimmed().isEmpty()))
            return e.codigoEmpresa;
        return linha;
    };

    incluir("ID_LOTE_ENTRADA", tdFlutuante, [&] { return e.idLoteEntrada; });
    incluir("NUMERO_CAIXA", tdTexto, [&] { return e.numeroCaixa; });
    incluir("ID_IDIOMA", tdFlutuante, [&] { return e.idIdioma; });
    // Both sides are compared in upper case, so the station name matches however it was typed.
    incluir("MAQUINA", tdTexto, [&] {
        const QVariant maquina = host::BuscaValor(
            QStringLiteral("KESTO_PCP.PARAMETRO_BALANCA"), QStringLiteral("ID_PARAMETRO_BALANCA"),
            QStringLiteral("upper(ESTACAO)"), host::NomeTerminal().toUpper());
        return legado && !maquina.isNull() ? QVariant(maquina.toString()) : maquina;
    });
    incluir("DATA_IMPRESSA", tdDataHora, [&] { return dataHora(e.dataImpressa); });
    incluir("DATA_PRODUCAO", tdDataHora, [&] { return dataHora(e.dataProducao); });
    incluirModelo("DATA", tdDataHora, [&] { return dataHora(e.dataProducao); });
    incluir("PESO", tdFlutuante, [&] { return e.pesoLiquido; });
    incluir("NUMERO_LOTE", tdFlutuante, [&] { return e.numeroLote; });
    // The legacy set receives the expiry date at midnight: 14:30 on a day becomes 00:00 of the
    // same day. The template set keeps the time.
    incluir("DATA_VALIDADE", tdDataHora, [&] {
        if (legado && e.dataValidade.isValid())
            return QVariant(QDateTime(e.dataValidade.date(), QTime(0, 0)));
        return dataHora(e.dataValidade);
    });
    incluir("QUANTIDADE", tdFlutuante, [&] { return e.qtdPC; });
    incluir("CODIGO_PRODUTO", tdTexto, [&] { return e.codigoProduto; });
    incluir("TARA_CAIXA", tdFlutuante, [&] { return e.taraCaixa; });
    incluir("TARA_EMBALAGEM", tdFlutuante, [&] { return e.taraEmbalagem; });
    incluir("PESO_BRUTO", tdFlutuante, [&] { return e.pesoBruto; });
    incluir("PESO_LIQUIDO", tdFlutuante, [&] { return e.pesoLiquido; });
    incluir("SEQUENCIAL_PRODUTO", tdFlutuante, [&] { return e.sequencialProduto; });
    incluir("CODIGO_EMPRESA", tdFlutuante, empresa);
    // Internal template labels are left out here because they supply EMPRESA further down, as text
    // holding the product code; adding it in both places would put the name in the list twice.
    if (legado || !e.etiquetaInterna) incluir("EMPRESA", tdFlutuante, empresa);
    incluir("CLIENTE", tdFlutuante, [&] { return e.codigoCliente; });
    incluir("CODIGO_FABRICA", tdTexto, [&] { return e.codigoFabricaCodBar; });
    incluir("PRODUTO_SIMILAR", tdTexto, [&] {
        const QVariant similar = e.codigoProdutoSimilar;
        return legado && !similar.isNull() ? QVariant(similar.toString()) : similar;
    });
    incluir("SEQUENCIAL_PRODUTO_SIMILAR", tdFlutuante, [&] { return e.sequencialProdutoSimilar; });
    incluir("ID_CARCACA_PESAGEM", tdFlutuante, [&] { return e.idCarcacaPesagem; });
    incluir("CRACHA", tdTexto, [&] { return e.cracha; });
    incluir("DATA_ABATE", tdDataHora, [&] { return e.dataAbate; });
    incluir("EMPRESA_CONECTADA", tdFlutuante, [] { return host::EmpresaAtual(); });
    incluir("ID_PALLET", tdFlutuante, [&] { return e.idPallet; });
    incluir("ID_GANCHEIRA", tdFlutuante, [&] { return e.idGancheira; });
    incluir("BANDA", tdInteiro, [&] { return e.banda; });
    incluirModelo("RASTREABILIDADE", tdTexto, [&] { return e.rastreabilidade; });
    incluirModelo("ID_TABELA_PCP", tdFlutuante, [&] { return e.idTabelaPcp; });
    incluirModelo("ID_ITEM_TABELA_PCP", tdFlutuante, [&] { return e.idItemTabelaPcp; });
    if (e.etiquetaInterna && !legado) {
        incluir("REPRESENTANTE", tdInteiro, [&] { return quantidadeEtiquetasInternas; });
        incluir("QUANTIDADE_ETIQUETAS", tdInteiro, [&] { return quantidadeEtiquetasInternas; });
        incluir("EMPRESA", tdTexto, [&] { return e.codigoProduto; });
        incluir("CODIGO_BARRA", tdTexto, [&] { return e.codigoBarrasEtiquetaInterna; });
    }
    if (legado) return;

    // These rows are added as text without checking that the statement declares them. A query that
    // isn't open is skipped.
    if (db::Query* adicionais = e.Q_ParametrosAdicionais; adicionais && adicionais->active()) {
        for (adicionais->first(); !adicionais->eof(); adicionais->next())
            lista.Add(adicionais->field(QStringLiteral("parametro")).asString(),
                      adicionais->field(QStringLiteral("valor")).asString(), tdTexto);
    }
}

// Returns true when printing failed, the reverse of ImprimirLayout.
bool TGeraEtiquetaTesteira::ImprimirArquivoPorta(const QString& arquivo, const QString& porta) {
    disparaSomErro = false;
    // The qualifier is needed: inside the class the plain name finds this method, which hides the
    // free function.
    const bool falhou = labels::ImprimirArquivoPorta(
        arquivo, porta, [this](const QString& t, int f, bool s) { relatar(t, f, s); });
    // Set again after the call because each message reported through the callback overwrites it.
    disparaSomErro = falhou;
    return falhou;
}

int TGeraEtiquetaTesteira::ImprimirArquivoSpool(const QString& arquivo, const QString& impressora) {
    return labels::ImprimirArquivoSpool(
        arquivo, impressora, [this](const QString& t, int f, bool s) { relatar(t, f, s); });
}

// ---- box number ---------------------------------------------------------------------------

QString TGeraEtiquetaTesteira::GerarNumeroCaixa() {
    // A failed read is only logged and leaves the earlier factory code in place; the number can
    // still be made, since the code matters to it only when imprime_empresa is 1.
    try {
        db::Query fabrica(
            QStringLiteral("select lp.codigo_fabrica from kesto_pcp.linha_producao lp "
                           "where lp.id_linha_producao = :id_linha_producao"),
            conexao());
        fabrica.bind(QStringLiteral("id_linha_producao"), etiqueta.idLinhaProducao,
                     db::ParamType::Float);
        fabrica.open();
        etiqueta.codigoFabricaCodBar = fabrica.isEmpty() ? QString() : fabrica.field(0).asString();
    } catch (const std::exception& erro) {
        qCInfo(lcJob) << "código de fábrica da linha não lido:" << host::MensagemExcecao(erro);
    }

    try {
        // The number format belongs to the company of the production line, not to the company
        // given in the request.
        const QVariant empresa = host::BuscaValor(
            QStringLiteral("KESTO_PCP.LINHA_PRODUCAO"), QStringLiteral("CODIGO_EMPRESA"),
            QStringLiteral("ID_LINHA_PRODUCAO"), etiqueta.idLinhaProducao);
        db::Query parametros(
            QStringLiteral("select p.*, e.sif, p.imprime_empresa from "
                           "kesto_pcp.parametro_numero_etiqueta p, kesto_fis.empresa e where "
                           "p.codigo_empresa = e.codigo_empresa and e.codigo_empresa = "
                           ":codigo_empresa"),
            conexao());
        parametros.bind(QStringLiteral("codigo_empresa"), empresa, db::ParamType::Float);
        parametros.open();
        QString formato;
        qint64 imprimeEmpresa = 0;
        // Without a parameter row the defaults apply: the eight-zero picture and no factory
        // suffix.
        if (!parametros.isEmpty()) {
            formato = parametros.field(QStringLiteral("formato_numero_caixa")).asString();
            imprimeEmpresa = parametros.field(QStringLiteral("imprime_empresa")).asInteger();
        }
        // The sequence value is drawn before the factory code is checked, so a failure below
        // leaves a gap in the numbering.
        const double numero =
            host::ProximoValorSequencia(QStringLiteral("KESTO_PCP.SQ_NUMERO_CAIXA"));
        QString caixa =
            formatarNumeroPicture(numero, formato.isEmpty() ? QStringLiteral("00000000") : formato);
        if (imprimeEmpresa == 1) {
            const auto codigoFabrica = regional::parseNumber(etiqueta.codigoFabricaCodBar);
            if (!codigoFabrica)
                throw ErroEtiqueta(QStringLiteral("Código de fábrica '%1' não é um número")
                                       .arg(etiqueta.codigoFabricaCodBar));
            caixa += formatarNumeroPicture(*codigoFabrica, QStringLiteral("000"));
        }
        return caixa;
    } catch (const std::exception& erro) {
        qCWarning(lcJob).noquote() << "número de caixa não gerado:" << host::MensagemExcecao(erro);
        return {};
    }
}

// ---- validation and records of the label -------------------------------------------------

void TGeraEtiquetaTesteira::falhaRegistro(const QString& prefixo, const QString& detalhe) {
    // The operator is told first, then the records are undone. ParadaJob is thrown last and is not
    // a std::exception, so Execute ends the run without a second message.
    relatar(QStringLiteral("Problemas ao gerar Etiqueta Testeira! \r") + detalhe, 12, true);
    CancelarEtiqueta(prefixo + detalhe);
    throw ParadaJob{};
}

void TGeraEtiquetaTesteira::CancelarEtiqueta(const QString& motivo) {
    motivoCancelamento = motivo;
    qCInfo(lcJob).noquote() << "etiqueta cancelada:" << motivo;
    RegistrosEtiqueta registros;
    registros.idLoteEntrada = etiqueta.idLoteEntradaGerado;
    registros.prateleira = etiqueta.atualizaPrateleira;
    registros.loteEntrada = etiqueta.geraLoteEntrada;
    registros.idLoteAnteriorRep = etiqueta.idLoteAnteriorRep;
    registros.idContaCorrenteReprocesso = idContaCorrenteReprocesso_;
    // The ids are forgotten only when the undo reports success; otherwise they stay in the job.
    if (cancelarRegistros(conexao(), registros, motivo)) {
        // Undone: a later cancellation of the same label finds nothing left to undo.
        etiqueta.idLoteEntradaGerado = QVariant();
        idContaCorrenteReprocesso_ = QVariant();
    }
}

void TGeraEtiquetaTesteira::Validar() {
    const ResultadoValidacao resultado = ValidarEtiqueta(conexao(), etiqueta, host::DataServidor());
    // Kept for GerarLoteEntrada, which passes it on when it records the lot. With validation
    // switched off it stays false.
    encerrarItemGenerico_ = resultado.encerrarItemGenerico;
    if (!resultado.falha) return;
    validouEtq = false;
    relatar(resultado.falha->texto, resultado.falha->tamanhoFonte, true);
}
void TGeraEtiquetaTesteira::GerarLoteEntrada() {
    try {
        // Both ids are stored only after the recording has returned. If it throws, they are still
        // null from the start of the label, and the cancellation gets no lot id.
        const LoteGravado gravado = gravarLoteEntrada(conexao(), etiqueta, encerrarItemGenerico_);
        etiqueta.idLoteEntradaGerado = gravado.idLoteEntrada;
        idContaCorrenteReprocesso_ = gravado.idContaCorrenteReprocesso;
    } catch (const std::exception& erro) {
        falhaRegistro(QStringLiteral("05-"), host::MensagemExcecao(erro));
    }
}
void TGeraEtiquetaTesteira::AtualizarLoteAbate() {
    // The list is consumed by the first label that gets here, also when it fails.
    const std::shared_ptr<ListaLoteAbate> lista = std::exchange(etiqueta.listaLoteAbate, nullptr);
    // With three labels, the first takes the list and the other two return here.
    if (!lista) return;
    try {
        // The lot id is null when the request does not record a lot.
        gravarPecasLoteAbate(conexao(), *lista, etiqueta.idLoteEntradaGerado);
    } catch (const std::exception& erro) {
        falhaRegistro(QStringLiteral("06-"), host::MensagemExcecao(erro));
    }
}
bool TGeraEtiquetaTesteira::AtualizarPrateleira() {
    // The lot just recorded; a label that records none places the request's own lot.
    const QVariant lote = etiqueta.idLoteEntradaGerado.isNull() ? etiqueta.idLoteEntrada
                                                                : etiqueta.idLoteEntradaGerado;
    try {
        AlocarPrateleira(conexao(), etiqueta.tipoPrateleira, etiqueta.sequencialProduto, lote);
        return true;
    } catch (const std::exception& erro) {
        const QString detalhe = host::MensagemExcecao(erro);
        // Unlike the recording steps, a shelf failure does not stop the job: the label's records
        // are undone, the gate is closed so that nothing is printed, and the loop goes on to the
        // next label.
        CancelarEtiqueta(QStringLiteral("01-") + detalhe);
        // A box without its shelf position gets no label.
        validouEtq = false;
        relatar(QStringLiteral("Problemas ao alocar a prateleira da caixa! \r") + detalhe, 12,
                true);
        return false;
    }
}
void TGeraEtiquetaTesteira::MarcarSegundaVia() {
    // The result is kept because DesmarcarSegundaVia needs it to restore what was changed.
    segundaVia_ = marcarSegundaVia(conexao(), etiqueta.numeroCaixa, etiqueta.idLoteEntrada,
                                   etiqueta.idMotivoSegundaVia, etiqueta.nomeTerminal);
}

void TGeraEtiquetaTesteira::DesmarcarSegundaVia() {
    desmarcarSegundaVia(conexao(), segundaVia_);
    // Emptied so that the same mark is not taken back twice.
    segundaVia_ = {};
}

}  // namespace esteira::labels
