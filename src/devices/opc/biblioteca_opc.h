#pragma once

#include <QString>
#include <memory>

#include "esteira/opc.h"

namespace esteira::devices {

// The OPC client library's eleven entry points, as the tag link calls them. The product loads
// libesteira-opc.so at run time (BibliotecaOpc::carregar); nothing else implements this.
class ClienteOpc {
public:
    virtual ~ClienteOpc() = default;
    virtual int32_t ConnectOPC(const char* maquina, const char* servidor, int32_t buffer) = 0;
    virtual int32_t AddOPCGroup(int32_t conexao, const char* grupo, int32_t* taxa,
                                float* bandaMorta) = 0;
    virtual int32_t NumberOfOPCItems(int32_t conexao) = 0;
    virtual int32_t GetOPCItemName(int32_t conexao, int32_t indice, char* nome,
                                   int32_t tamanho) = 0;
    virtual int32_t AddOPCItem(int32_t conexao, int32_t grupo, const char* item) = 0;
    virtual int32_t ReadOPCItem(int32_t conexao, int32_t grupo, int32_t item,
                                EsteiraOpcValue* valor, EsteiraOpcFileTime* hora,
                                int32_t* qualidade) = 0;
    virtual int32_t ConvertFileTimeToVBDate(const EsteiraOpcFileTime* hora, double* data) = 0;
    virtual int32_t WriteOPCItem(int32_t conexao, int32_t grupo, int32_t item,
                                 const EsteiraOpcValue* valor, int32_t assincrono) = 0;
    virtual int32_t RemoveOPCItem(int32_t conexao, int32_t grupo, int32_t item) = 0;
    virtual int32_t RemoveOPCGroup(int32_t conexao, int32_t grupo) = 0;
    virtual int32_t DisconnectOPC(int32_t conexao) = 0;
};

// File name of the OPC client library in the host program's folder.
inline const QString kArquivoBibliotecaOpc = QStringLiteral("libesteira-opc.so");

// The library loaded with dlopen and its entry points resolved by name; unloaded on destruction.
class BibliotecaOpc : public ClienteOpc {
public:
    // Loads `arquivo` (an absolute path). Raises std::runtime_error with the reason when the
    // file is missing, does not load or lacks an entry point.
    static std::unique_ptr<BibliotecaOpc> carregar(const QString& arquivo);
    ~BibliotecaOpc() override;

    int32_t ConnectOPC(const char* maquina, const char* servidor, int32_t buffer) override;
    int32_t AddOPCGroup(int32_t conexao, const char* grupo, int32_t* taxa,
                        float* bandaMorta) override;
    int32_t NumberOfOPCItems(int32_t conexao) override;
    int32_t GetOPCItemName(int32_t conexao, int32_t indice, char* nome, int32_t tamanho) override;
    int32_t AddOPCItem(int32_t conexao, int32_t grupo, const char* item) override;
    int32_t ReadOPCItem(int32_t conexao, int32_t grupo, int32_t item, EsteiraOpcValue* valor,
                        EsteiraOpcFileTime* hora, int32_t* qualidade) override;
    int32_t ConvertFileTimeToVBDate(const EsteiraOpcFileTime* hora, double* data) override;
    int32_t WriteOPCItem(int32_t conexao, int32_t grupo, int32_t item, const EsteiraOpcValue* valor,
                         int32_t assincrono) override;
    int32_t RemoveOPCItem(int32_t conexao, int32_t grupo, int32_t item) override;
    int32_t RemoveOPCGroup(int32_t conexao, int32_t grupo) override;
    int32_t DisconnectOPC(int32_t conexao) override;

private:
    BibliotecaOpc() = default;

    void* handle_ = nullptr;
    EsteiraConnectOPCFn connect_ = nullptr;
    EsteiraAddOPCGroupFn addGroup_ = nullptr;
    EsteiraNumberOfOPCItemsFn numberOfItems_ = nullptr;
    EsteiraGetOPCItemNameFn itemName_ = nullptr;
    EsteiraAddOPCItemFn addItem_ = nullptr;
    EsteiraReadOPCItemFn read_ = nullptr;
    EsteiraConvertFileTimeToVBDateFn convertTime_ = nullptr;
    EsteiraWriteOPCItemFn write_ = nullptr;
    EsteiraRemoveOPCItemFn removeItem_ = nullptr;
    EsteiraRemoveOPCGroupFn removeGroup_ = nullptr;
    EsteiraDisconnectOPCFn disconnect_ = nullptr;
};

// Folder of the running program's executable (where a plant installation keeps the library).
QString pastaProgramaHospedeiro();

}  // namespace esteira::devices
