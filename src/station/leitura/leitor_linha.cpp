/*
 * Maps a line's supplier name to its reader object, cycle rules and window caption, and holds
 * steps the readers share. A reader can use PortaAutomatizacao while it opens; later it wraps a
 * decoded box with leituraDe, or a failed lookup with leituraComFalha. Both wrappers take the
 * rules from the shared ContextoLeitor, and leituraDe also writes the pre-label's line back to it.
 */
#include "station/leitura/leitor_linha.h"

#include "db/field.h"
#include "host/canal_operador.h"
#include "host/catalogo_erros.h"
#include "station/leitura/leitor_aplipack.h"
#include "station/leitura/leitor_asuan.h"
#include "station/leitura/leitor_generico.h"
#include "station/leitura/leitor_torfresma.h"
#include "station/leitura/thread_leitura_consultas.h"

namespace esteira::station {

namespace protocolos = devices::protocolos;

// The match is exact, case and spaces included: "torfresma" or an empty name ends as Generica,
// with no error.
Fornecedor FornecedorDaLinha(const QString& nome) {
    if (nome == u"Torfresma") return Fornecedor::Torfresma;
    if (nome == u"Aplipack") return Fornecedor::Aplipack;
    if (nome == u"Asuan") return Fornecedor::Asuan;
    return Fornecedor::Generica;
}

QString TituloJanelaLinha(Fornecedor fornecedor) {
    return fornecedor == Fornecedor::Asuan
               ? QStringLiteral("Produção Automática - Asuan")
               : QStringLiteral("Produção Automática - Conexão Balança/Leitor Serial");
}

RegrasLinha RegrasDaLinha(Fornecedor fornecedor) {
    // An Asuan controller counts every box's pieces and runs its own orders.
    if (fornecedor == Fornecedor::Asuan) return {.exigePecas = true, .concluiItemOrdem = false};
    // Other suppliers run on the default member values of RegrasLinha, so changing a default there
    // changes their cycle.
    return {};
}

// The reader keeps a reference to `contexto`, not a copy, so the context must outlive it.
std::unique_ptr<LeitorLinha> CriarLeitor(Fornecedor fornecedor, ContextoLeitor& contexto) {
    switch (fornecedor) {
        case Fornecedor::Torfresma:
            return std::make_unique<LeitorTorfresma>(contexto);
        case Fornecedor::Aplipack:
            return std::make_unique<LeitorAplipack>(contexto);
        case Fornecedor::Asuan:
            return std::make_unique<LeitorAsuan>(contexto);
        case Fornecedor::Generica:
            break;
    }
    return std::make_unique<LeitorGenerico>(contexto);
}

std::optional<quint16> PortaAutomatizacao(ContextoLeitor& c) {
    db::Query& q = c.consultas->Q_LinhaProducao;
    q.close();
    q.bind(QStringLiteral("id_linha_producao"), double(c.idLinha), db::ParamType::Float);
    // Left open on success: LeitorTorfresma::abrir reads host_automatizacao from this same row
    // afterwards.
    q.open();
    const db::Field campo = q.field(QStringLiteral("port_automatizacao"));
    bool ok = false;
    // Parsed wide so the range test sees the real number: "70000" is refused here, while a direct
    // cast to quint16 would wrap it to 4464. A null field leaves `ok` false and is refused too.
    const qint64 porta = campo.isNull() ? 0 : campo.asString().trimmed().toLongLong(&ok);
    if (ok && porta >= 1 && porta <= 65535) return quint16(porta);
    host::mostrarAdvertencia(
        QStringLiteral("Não foi possível abrir a porta de comunicação \"") +
        QStringLiteral("porta de automação da linha inválida: %1 (informe um número de 1 a "
                       "65535 em port_automatizacao). O processo não foi iniciado.")
            .arg(campo.isNull() ? QStringLiteral("(vazio)") : campo.asString()));
    return std::nullopt;
}

LeituraLinha LeitorLinha::leituraDe(const protocolos::ResultadoLeitura& r, int limite) {
    LeituraLinha l;
    l.regras = c_.regras;
    l.FRetorno = r.leitura;
    l.bruto = protocolos::textoParaEvento(r.bruto);
    if (r.erro == protocolos::codigo::kTamanhoEtiqueta)
        l.vERRO = host::MensagemErro0019(r.complemento);
    else if (r.erro != protocolos::codigo::kNenhum)
        l.vERRO = r.complemento.isEmpty()
                      ? host::MensagemErro(r.erro)
                      : host::MensagemErro(r.erro) + QStringLiteral(": ") + r.complemento;
    if (r.preEtiqueta) c_.vLinhaProducao = r.preEtiqueta->idLinhaProducao;
    l.vLinhaProducao = r.preEtiqueta ? r.preEtiqueta->idLinhaProducao : 0;
    l.vLimite = limite;
    return l;
}

LeituraLinha LeitorLinha::leituraComFalha(const QString& texto) {
    LeituraLinha l;
    l.regras = c_.regras;
    l.FRetorno = protocolos::textoParaEvento(texto);
    l.bruto = l.FRetorno;
    // Null outside a catch block; the reading would then pass for an ordinary one.
    l.falha = std::current_exception();
    return l;
}

}  // namespace esteira::station
