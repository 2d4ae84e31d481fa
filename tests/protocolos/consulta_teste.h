/*
 * Answers the ConsultaCaixas lookups from maps that a test fills beforehand, with every query
 * counted on its way to a shared search.
 */
#pragma once

// Pre-labels and lines of one test, answered from memory as the reading thread's queries
// answer them from the database.
#include <QMap>
#include <QString>

#include "protocolos/consulta_caixas.h"

namespace esteira::devices::protocolos {

class ConsultaTeste : public ConsultaCaixas {
public:
    // Independent of porId: an entry put in one map is not found through the other.
    QMap<QString, PreEtiqueta> porIdAlfa;
    QMap<qint64, PreEtiqueta> porId;
    QMap<qint64, LinhaAutomatica> linhas;
    // Raised before the search, so misses count too.
    int consultas = 0;

    std::optional<PreEtiqueta> preEtiquetaPorIdAlfa(const QString& idAlfa) override {
        ++consultas;
        return achar(porIdAlfa, idAlfa);
    }
    std::optional<PreEtiqueta> preEtiquetaPorId(qint64 id) override {
        ++consultas;
        return achar(porId, id);
    }
    std::optional<LinhaAutomatica> linhaAutomatica(qint64 idLinha) override {
        ++consultas;
        return achar(linhas, idLinha);
    }

private:
    template <typename Mapa, typename Chave>
    static std::optional<typename Mapa::mapped_type> achar(const Mapa& mapa, const Chave& chave) {
        const auto it = mapa.find(chave);
        if (it == mapa.end()) return std::nullopt;
        // Copies the value out, so a result stays valid after the maps change.
        return *it;
    }
};

}  // namespace esteira::devices::protocolos
