#include "station/leitura/leitor_asuan.h"

#include "db/connection.h"
#include "devices/opc/ligacao_opc.h"
#include "host/canal_operador.h"
#include "protocolos/asuan.h"
#include "station/ciclo/estado_estacao.h"

namespace esteira::station {

namespace protocolos = devices::protocolos;
using namespace std::chrono_literals;

namespace {

// Between two looks at a controller without a box.
constexpr auto kIntervaloAsuan = 100ms;
// Before looking again at an OPC link that is down.
constexpr auto kPausaQueda = 1000ms;

}  // namespace

LeitorAsuan::LeitorAsuan(ContextoLeitor& contexto) : LeitorLinha(contexto) {}

LeitorAsuan::~LeitorAsuan() {
    encerrar();
}

bool LeitorAsuan::abrir(const JanelaLeitura&) {
    devices::AmbienteLigacaoOpc ambiente;
    ambiente.definirEstadoErro = [this](const QString& erro) {
        erroLigacao_ = erro;
        c_.estado->vErroThread = true;
        c_.estado->vReiniciaThread = false;
        falhaLigacao_ = true;
    };
    ambiente.registrarLinhaErro = [](const QVariant& idLinha, const QString& erro) {
        devices::registrarErroProducao(db::Data_Base(), idLinha, erro);
    };
    ambiente.mostrarAdvertencia = [](const QString& texto) { host::mostrarAdvertencia(texto); };
    // The window is not running yet: a failed link leaves it stopped when the run ends at once.
    ambiente.pararFormulario = [this] { falhaLigacao_ = true; };
    const QVariant empresa = c_.linha.valor(QStringLiteral("codigo_empresa"));
    const QString estacao = c_.estacao;
    ambiente.lerNomes = [empresa, estacao] {
        return devices::lerNomesTagOpc(db::Data_Base(), empresa, estacao);
    };
    ligacao_ = std::make_unique<devices::LigacaoOpc>(c_.fornecedor, std::move(ambiente));
    const QVariant idLinha = c_.linha.valor(QStringLiteral("id_linha_producao"));
    ligacao_->Iniciar(idLinha, idLinha);
    return true;
}

std::optional<QString> LeitorAsuan::falhaAbertura() const {
    // The link did not come up: the station is left stopped (the rows are recorded).
    if (!falhaLigacao_) return std::nullopt;
    return QStringLiteral("Ligação OPC não iniciada: ") + erroLigacao_;
}

void LeitorAsuan::aguardando() {
    if (ligacao_) ligacao_->EscreverTagOPC(devices::kSlotEscrita, QStringLiteral("1"));
}

void LeitorAsuan::sincronizar() {
    // The controller sees "busy" before the box is processed, so it clears its identifier
    // before the station can look at it again.
    if (ligacao_) {
        ligacao_->EscreverTagOPC(devices::kSlotEscrita, QStringLiteral("0"));
        ligacao_->aguardarEscritas();
    }
}

void LeitorAsuan::escreverTag(int item, const QString& valor) {
    if (ligacao_) ligacao_->EscreverTagOPC(item, valor);
}

void LeitorAsuan::desconectar() {
    encerrar();
}

void LeitorAsuan::encerrar() {
    if (ligacao_) ligacao_->Parar();
}

LeituraLinha LeitorAsuan::lerCaixa(std::stop_token) {
    if (!ligacao_) return {};
    const auto ligacaoOk = [this] { return ligacao_->myquality() == ESTEIRA_OPC_QUALITY_GOOD; };
    // Slot 99 unreadable is the link down: one error event per outage, retried after a pause.
    std::optional<QString> identificador;
    try {
        identificador = ligacao_->LerTagOPC(devices::kSlotIdentificador);
    } catch (const std::exception&) {
    }
    if (c_.pedidoParar()) return {};
    if (!identificador || !ligacaoOk()) {
        if (!ligacaoEmQueda_) {
            ligacaoEmQueda_ = true;
            c_.log(QStringLiteral("Ligação OPC interrompida: ") + devices::kErro9996);
            c_.estado->alarmes.abrir(CausaAlarme::LigacaoOpc, devices::kErro9996);
            devices::registrarErroProducao(db::Data_Base(), double(c_.vLinhaProducao),
                                           devices::kErro9996);
            c_.atualizarRegistros();
        }
        c_.pausar(kPausaQueda);
        return {};
    }
    if (ligacaoEmQueda_) {
        ligacaoEmQueda_ = false;
        c_.log(QStringLiteral("Ligação OPC restabelecida"));
        c_.estado->alarmes.encerrar(CausaAlarme::LigacaoOpc);
        aguardando();  // the controller may have lost the ready state
    }
    if (*identificador != u"1") {
        c_.pausar(kIntervaloAsuan);
        return {};
    }
    const protocolos::ResultadoLeitura r =
        protocolos::lerCaixaAsuan([this, &ligacaoOk](int slot) -> std::optional<QString> {
            if (slot == protocolos::kSlotIdentificador) return QStringLiteral("1");
            try {
                const QString valor = ligacao_->LerTagOPC(slot);
                if (!ligacaoOk()) return std::nullopt;
                return valor;
            } catch (const std::exception&) {
                return std::nullopt;
            }
        });
    // Reads cut short by a stop are no box.
    if (c_.pedidoParar() && r.erro != protocolos::codigo::kNenhum) return {};
    return leituraDe(r);
}

}  // namespace esteira::station
