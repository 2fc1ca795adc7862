/*
 * Holds one connection's adapter and API objects, taking them from a COSInstanceParts and
 * destroying them in a fixed order.
 */
#include "COSAPI/Factory/COSInstance.h"

COSInstance::COSInstance(COSInstanceParts &&parts)
	: m_baseAPI(std::move(parts.baseAPI)),
	  m_eWalletAPI(std::move(parts.eWalletAPI)),
	  m_fpAPI(std::move(parts.fpAPI)),
	  m_authAPI(std::move(parts.authAPI)),
	  m_devAPI(std::move(parts.devAPI)),
	  m_skfAPI(std::move(parts.skfAPI)),
	  m_diskAPI(std::move(parts.diskAPI)),
	  m_testAPI(std::move(parts.testAPI)),
	  m_readerAPI(std::move(parts.readerAPI)),
	  m_nrtbAPI(std::move(parts.nrtbAPI)),
	  m_taxAPI(std::move(parts.taxAPI)),
	  m_printerAPI(std::move(parts.printerAPI)),
	  m_txnaAPI(std::move(parts.txnaAPI)),
	  m_spiAPI(std::move(parts.spiAPI))
{
}

// The explicit resets fix the destruction order whatever the order of the member declarations; the
// members' own destructors then find every pointer already null.
COSInstance::~COSInstance()
{
	m_devAPI.reset();
	m_eWalletAPI.reset();
	m_fpAPI.reset();
	m_authAPI.reset();
	m_skfAPI.reset();
	m_diskAPI.reset();
	m_testAPI.reset();
	m_readerAPI.reset();
	m_nrtbAPI.reset();
	m_taxAPI.reset();
	m_printerAPI.reset();
	m_txnaAPI.reset();
	m_spiAPI.reset();
	m_baseAPI.reset();
}

// Only the fingerprint object is asked to stop, and a bundle without one does nothing.
void COSInstance::stopWorkers(void *handle, void *context)
{
	if (m_fpAPI)
		m_fpAPI->stopWorkers(handle, context);
}
