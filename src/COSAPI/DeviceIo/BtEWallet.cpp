/* Entry points of the Bluetooth e-wallet transport: stubs that refuse
 * everything and touch nothing, and the three kinds' entry-point lists. */
#include "COSAPI/DeviceIo/BtEWallet.h"

#include "COSAPI/DeviceIo/BtEWalletWire.h"

using namespace cosapi::btewallet;

extern "C" {

// Shared by the three enumerators, which differ only in name filter and kind code; it reads and
// writes none of its arguments, so paths, length and count stay as the caller left them.
DeviceIoRet BtEWallet_Inner_EnumDevice_Ex(const char *nameFilter, uint32_t kindCode, void *ctx,
					  char *paths, size_t *length, size_t *count)
{
	(void)nameFilter;
	(void)kindCode;
	(void)ctx;
	(void)paths;
	(void)length;
	(void)count;
	return DEVIO_CALL_NOT_SUPPORTED;
}

// Shared connect step taking the LE service and two characteristic UUIDs; only the printer kind
// reaches it, and it refuses without writing to device.
DeviceIoRet BtEWallet_Inner_Connect_Ex(const char *path, _deviceContext *ctx, void **device,
				       const char *serviceUuid, const char *characteristic1Uuid,
				       const char *characteristic2Uuid)
{
	(void)path;
	(void)ctx;
	(void)device;
	(void)serviceUuid;
	(void)characteristic1Uuid;
	(void)characteristic2Uuid;
	return DEVIO_CALL_NOT_SUPPORTED;
}

// Each enumerator only forwards its kind's filter and code, so each answers CALL_NOT_SUPPORTED.
DeviceIoRet BtEWallet_EnumDevice_Common_Ex(void *ctx, char *paths, size_t *length, size_t *count)
{
	return BtEWallet_Inner_EnumDevice_Ex(kFilterCommon, kKindCommon, ctx, paths, length, count);
}

DeviceIoRet BtEWallet_EnumDevice_Keyboard_Ex(void *ctx, char *paths, size_t *length,
					     size_t *count)
{
	return BtEWallet_Inner_EnumDevice_Ex(kFilterKeyboard, kKindKeyboard, ctx, paths, length,
					     count);
}

DeviceIoRet BtEWallet_EnumDevice_Printer_Ex(void *ctx, char *paths, size_t *length,
					    size_t *count)
{
	return BtEWallet_Inner_EnumDevice_Ex(kFilterPrinter, kKindPrinter, ctx, paths, length,
					     count);
}

// Connect of the common and keyboard kinds; unlike the printer's, it does not go through the
// shared step.
DeviceIoRet BtEWallet_Connect_Ex(const char *path, _deviceContext *ctx, void **device)
{
	(void)path;
	(void)ctx;
	(void)device;
	return DEVIO_CALL_NOT_SUPPORTED;
}

// Passes the printer's service and characteristic UUIDs from BtEWalletWire.h to the shared step.
DeviceIoRet BtEWallet_Connect_Printer_Ex(const char *path, _deviceContext *ctx, void **device)
{
	return BtEWallet_Inner_Connect_Ex(path, ctx, device, kPrinterService,
					  kPrinterCharacteristic1, kPrinterCharacteristic2);
}

DeviceIoRet BtEWallet_DisConnect_Ex(void *device, _deviceContext *ctx)
{
	(void)device;
	(void)ctx;
	return DEVIO_CALL_NOT_SUPPORTED;
}

// Nothing is written to output or outputLength, so neither holds a result after this call.
DeviceIoRet BtEWallet_SendCmd_Ex(void *device, _deviceContext *ctx, const unsigned char *input,
				 size_t inputLength, unsigned char *output, size_t *outputLength)
{
	(void)device;
	(void)ctx;
	(void)input;
	(void)inputLength;
	(void)output;
	(void)outputLength;
	return DEVIO_CALL_NOT_SUPPORTED;
}

DeviceIoRet BtEWallet_Reset_Ex(void *device, _deviceContext *ctx, unsigned char *reply,
			       size_t *replyLength)
{
	(void)device;
	(void)ctx;
	(void)reply;
	(void)replyLength;
	return DEVIO_CALL_NOT_SUPPORTED;
}

// Listed as enumerate, connect, disconnect, send, reset; the kinds differ only in the enumerator,
// and the printer also in connect.
const DevFuncList g_BluetoothCommon_FuncList = { BtEWallet_EnumDevice_Common_Ex,
						 BtEWallet_Connect_Ex, BtEWallet_DisConnect_Ex,
						 BtEWallet_SendCmd_Ex, BtEWallet_Reset_Ex };
const DevFuncList g_BluetoothKeyboard_FuncList = { BtEWallet_EnumDevice_Keyboard_Ex,
						   BtEWallet_Connect_Ex, BtEWallet_DisConnect_Ex,
						   BtEWallet_SendCmd_Ex, BtEWallet_Reset_Ex };
const DevFuncList g_BluetoothPrinter_FuncList = { BtEWallet_EnumDevice_Printer_Ex,
						  BtEWallet_Connect_Printer_Ex,
						  BtEWallet_DisConnect_Ex, BtEWallet_SendCmd_Ex,
						  BtEWallet_Reset_Ex };

} /* extern "C" */
