/* The 7361 boot ROM's command frames and the one reader of its replies. */
#ifndef COSAPI_DEVICEAPI_LOADER_ROM7361FRAME_H
#define COSAPI_DEVICEAPI_LOADER_ROM7361FRAME_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "COSAPI/COSRet.h"

namespace cosapi {
namespace rom7361 {

/* "R", opcode, offset (high byte first), length field, data. A length
 * field that cannot hold the data count is DATA_LEN_ERROR. With data the
 * length field is its count; without, the reply length asked for. */
COSRet compose_cmd(uint8_t opcode, uint16_t offset, uint16_t asked, const unsigned char *data,
		   size_t length, std::vector<unsigned char> &out);

/* A reply: fewer than 4 bytes, or a length field beyond the bytes that
 * arrived, is RECEIVE_DATA_INVALID. data points into in. */
COSRet parse_cmd_recv(const unsigned char *in, size_t inLength, const unsigned char *&data,
		      size_t &dataLength);

} /* namespace rom7361 */
} /* namespace cosapi */

#endif
