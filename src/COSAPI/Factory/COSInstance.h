/* One connection's bundle: the transport adapter and one API object per
 * interface the device type offers (each possibly null), all sharing that
 * adapter. The bundle owns them and deletes the adapter last: the API
 * objects borrow it, and a worker an API object joins in its destructor
 * may still be using it. */
#ifndef COSAPI_FACTORY_COSINSTANCE_H
#define COSAPI_FACTORY_COSINSTANCE_H

#include <memory>

#include "COSAPI/API/AuthAPI.h"
#include "COSAPI/API/DevAPI.h"
#include "COSAPI/API/DiskAPI.h"
#include "COSAPI/API/EWalletAPI.h"
#include "COSAPI/API/FPAPI.h"
#include "COSAPI/API/NRTBAPI.h"
#include "COSAPI/API/PrinterAPI.h"
#include "COSAPI/API/ReaderAPI.h"
#include "COSAPI/API/SKFAPI.h"
#include "COSAPI/API/SPIAPI.h"
#include "COSAPI/API/TXNAAPI.h"
#include "COSAPI/API/TaxAPI.h"
#include "COSAPI/API/TestAPI.h"
#include "COSAPI/BaseAPIEx.h"

/* The objects handed to a bundle. Left to itself it destroys them in no
 * particular order; hand it to a COSInstance for the adapter-last order. */
struct COSInstanceParts {
	std::unique_ptr<BaseAPIEx> baseAPI;
	std::unique_ptr<DevAPI> devAPI;
	std::unique_ptr<EWalletAPI> eWalletAPI;
	std::unique_ptr<FPAPI> fpAPI;
	std::unique_ptr<AuthAPI> authAPI;
	std::unique_ptr<SKFAPI> skfAPI;
	std::unique_ptr<DiskAPI> diskAPI;
	std::unique_ptr<TestAPI> testAPI;
	std::unique_ptr<ReaderAPI> readerAPI;
	std::unique_ptr<NRTBAPI> nrtbAPI;
	std::unique_ptr<TaxAPI> taxAPI;
	std::unique_ptr<PrinterAPI> printerAPI;
	std::unique_ptr<TXNAAPI> txnaAPI;
	std::unique_ptr<SPIAPI> spiAPI;
};

class COSInstance
{
public:
	explicit COSInstance(COSInstanceParts &&parts);
	/* The device, e-wallet, fingerprint, PIN, smart-key, disk, test,
	 * card-reader, key-store, tax, printer, template and SPI objects, then
	 * the adapter they borrow. */
	~COSInstance();

	/* Before the handle closes: stops and joins the API objects' workers. */
	void stopWorkers(void *handle, void *context);

	COSInstance(const COSInstance &) = delete;
	COSInstance &operator=(const COSInstance &) = delete;

	BaseAPIEx *baseAPI() const { return m_baseAPI.get(); }
	EWalletAPI *eWalletAPI() const { return m_eWalletAPI.get(); }
	FPAPI *fpAPI() const { return m_fpAPI.get(); }
	AuthAPI *authAPI() const { return m_authAPI.get(); }
	DevAPI *devAPI() const { return m_devAPI.get(); }
	SKFAPI *skfAPI() const { return m_skfAPI.get(); }
	DiskAPI *diskAPI() const { return m_diskAPI.get(); }
	TestAPI *testAPI() const { return m_testAPI.get(); }
	ReaderAPI *readerAPI() const { return m_readerAPI.get(); }
	NRTBAPI *nrtbAPI() const { return m_nrtbAPI.get(); }
	TaxAPI *taxAPI() const { return m_taxAPI.get(); }
	PrinterAPI *printerAPI() const { return m_printerAPI.get(); }
	TXNAAPI *txnaAPI() const { return m_txnaAPI.get(); }
	SPIAPI *spiAPI() const { return m_spiAPI.get(); }

private:
	std::unique_ptr<BaseAPIEx> m_baseAPI;
	std::unique_ptr<EWalletAPI> m_eWalletAPI;
	std::unique_ptr<FPAPI> m_fpAPI;
	std::unique_ptr<AuthAPI> m_authAPI;
	std::unique_ptr<DevAPI> m_devAPI;
	std::unique_ptr<SKFAPI> m_skfAPI;
	std::unique_ptr<DiskAPI> m_diskAPI;
	std::unique_ptr<TestAPI> m_testAPI;
	std::unique_ptr<ReaderAPI> m_readerAPI;
	std::unique_ptr<NRTBAPI> m_nrtbAPI;
	std::unique_ptr<TaxAPI> m_taxAPI;
	std::unique_ptr<PrinterAPI> m_printerAPI;
	std::unique_ptr<TXNAAPI> m_txnaAPI;
	std::unique_ptr<SPIAPI> m_spiAPI;
};

#endif
