#include "library/biblioteca.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QLocale>
#include <QLoggingCategory>
#include <QPointer>
#include <memory>

#include "dialogs/caixa_aviso.h"
#include "dialogs/erro.h"
#include "dialogs/mensagem_padrao.h"
#include "dialogs/pesquisa_global.h"
#include "dialogs/pesquisa_global2.h"
#include "dialogs/pesquisa_global5.h"
#include "dialogs/pesquisa_global5_report.h"
#include "host/canal_operador.h"
#include "host/data_module.h"
#include "host/guarda_evento.h"
#include "host/rotinas_banco.h"
#include "host/trabalhos_pendentes.h"
#include "station/ciclo/ciclo_producao.h"
#include "station/janela/producao_automatizada.h"
#include "station/leitura/thread_leitura.h"

Q_LOGGING_CATEGORY(lcBiblioteca, "esteira.library")

namespace esteira::library {

namespace {

// How long LibExit waits for label jobs (and other work of their own threads) to end.
constexpr int kPrazoTrabalhosMs = 15000;

// The application object the library made because the host had none (deleted by LibExit).
std::unique_ptr<QApplication>& aplicacaoPropria() {
    static std::unique_ptr<QApplication> aplicacao;
    return aplicacao;
}

bool& carregada() {
    static bool valor = false;
    return valor;
}

void garantirAplicacao() {
    if (qobject_cast<QApplication*>(QCoreApplication::instance())) return;
    if (QCoreApplication::instance()) {
        throw std::runtime_error(
            "O programa hospedeiro criou um aplicativo sem interface gráfica; a estação precisa "
            "de um QApplication.");
    }
    static int argc = 1;
    static char nome[] = "esteira";
    static char* argv[] = {nome, nullptr};
    aplicacaoPropria() = std::make_unique<QApplication>(argc, argv);
}

template <typename T>
void destruir(QPointer<T>& referencia) {
    T* objeto = referencia;
    referencia = nullptr;
    delete objeto;
}

}  // namespace

void CarregarBiblioteca() {
    if (carregada()) return;
    garantirAplicacao();
    host::instalarManipuladorAvisos(dialogs::MostrarCaixaAviso);
    host::definirExibidorMensagem(dialogs::ExibirMensagemPadrao);
    dialogs::F_PesquisaGlobal = new dialogs::TF_PesquisaGlobal;
    dialogs::F_PesquisaGlobal2 = new dialogs::TF_PesquisaGlobal2;
    dialogs::F_PesquisaGlobal5 = new dialogs::TF_PesquisaGlobal5;
    dialogs::F_PesquisaGlobal5Report = new dialogs::TF_PesquisaGlobal5Report;
    dialogs::F_Erro = new dialogs::TF_Erro;
    host::DataModule_Library =
        new host::TDataModule_Library(QCoreApplication::applicationDirPath());
    // Short dates in the regional format "dd/mm/yyyy".
    QLocale brasil(QLocale::Portuguese, QLocale::Brazil);
    QLocale::setDefault(brasil);
    carregada() = true;
}

bool BibliotecaCarregada() {
    return carregada();
}

void Sincronizar(const EsteiraDbHandle* databaseHandle) {
    CarregarBiblioteca();
    host::DefinirTratadorExcecao([](const std::exception& e) {
        if (dialogs::F_Erro) {
            dialogs::F_Erro->Translate(nullptr, e);
        } else {
            qCCritical(lcBiblioteca).noquote() << host::MensagemExcecao(e);
        }
    });
    host::DataModule_Library->Sincronizar(databaseHandle);
}

bool RelogioDentroDoLimite(const QDateTime& servidor, const QDateTime& local) {
    constexpr qint64 kLimite = 3 * 60 * 60;  // 0.125 day
    const qint64 diferenca = servidor.secsTo(local);
    return diferenca >= -kLimite && diferenca <= kLimite;
}

void ExibirProducaoAutomatizada(bool modal, const std::function<QDateTime()>& relogioLocal) {
    CarregarBiblioteca();
    // The station's window starts reading threads that hand their boxes to the production cycle.
    QPointer<station::TF_ProducaoAutomatizada> janela = new station::TF_ProducaoAutomatizada(
        station::TThreadLeitura::fabrica(&station::CicloProducao::criar));
    if (!modal) {
        janela->show();
        return;
    }
    // The station is destroyed before the call returns, whatever happens.
    struct Destruir {
        QPointer<station::TF_ProducaoAutomatizada>& janela;
        ~Destruir() { delete janela.data(); }
    } destruir{janela};

    const QDateTime servidor = host::DataServidor();
    if (!RelogioDentroDoLimite(servidor, relogioLocal())) {
        host::mostrarAviso(
            {QStringLiteral("Aviso"),
             QStringLiteral("Data/hora do servidor é muito diferente do computador local."),
             host::IconeAviso::Advertencia});
        return;
    }
    janela->setWindowModality(Qt::ApplicationModal);
    QEventLoop laco;
    QObject::connect(janela.data(), &QObject::destroyed, &laco, &QEventLoop::quit);
    janela->show();
    laco.exec();
}

void FinalizarBiblioteca() {
    if (!carregada()) return;
    host::DefinirTratadorExcecao({});
    // From here on nobody is left to close a box: what work still reports goes to standard error.
    host::instalarManipuladorAvisos({});
    host::definirExibidorMensagem({});
    if (station::F_ProducaoAutomatizada) {
        station::TF_ProducaoAutomatizada* janela = station::F_ProducaoAutomatizada;
        station::F_ProducaoAutomatizada = nullptr;
        delete janela;
    }
    // Label jobs run on the data module's connection: they end before it goes.
    const QStringList restantes = host::aguardarTrabalhos(QDeadlineTimer(kPrazoTrabalhosMs));
    if (!restantes.isEmpty()) {
        qCCritical(lcBiblioteca).noquote()
            << "trabalhos ainda em execução ao finalizar a biblioteca:"
            << restantes.join(QStringLiteral(", "));
    }
    // Each reference is cleared before its object goes, in the order the objects were made.
    destruir(dialogs::F_PesquisaGlobal);
    destruir(dialogs::F_PesquisaGlobal2);
    destruir(dialogs::F_PesquisaGlobal5);
    destruir(dialogs::F_PesquisaGlobal5Report);
    dialogs::TF_Erro* erro = dialogs::F_Erro;
    dialogs::F_Erro = nullptr;
    delete erro;
    host::TDataModule_Library* modulo = host::DataModule_Library;
    host::DataModule_Library = nullptr;
    delete modulo;  // drops an adopted handle without closing it
    carregada() = false;
    aplicacaoPropria().reset();
}

}  // namespace esteira::library
