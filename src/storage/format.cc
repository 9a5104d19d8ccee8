/*
 * Converts the data-file and index-file headers between their structs and their byte images, one
 * field at a time at the offsets format.h names, so struct padding never reaches the image.
 * Neither direction checks a value: a decoded header is whatever the bytes say, and the caller has
 * to judge it.
 */
#include "storage/format.h"

#include "storage/codec.h"

namespace logbook {

void encode_data_header(const DataFileHeader& h, std::uint8_t* out) {
  put_i32(out + kDataFreeHead, h.free_head);
  put_i32(out + kDataRecordLimit, h.record_limit);
  put_i16(out + kDataRecSize, h.rec_size);
}

DataFileHeader decode_data_header(const std::uint8_t* in) {
  DataFileHeader h;
  h.free_head = get_i32(in + kDataFreeHead);
  h.record_limit = get_i32(in + kDataRecordLimit);
  h.rec_size = get_i16(in + kDataRecSize);
  return h;
}

// Sets only bytes 0 to 25, last_leaf being the four bytes from 22; the zeros that fill out block 0
// must come from the caller.
void encode_index_header(const IndexHeader& h, std::uint8_t* out) {
  put_i32(out + kIdxRoot, h.root);
  put_i16(out + kIdxKeyLen, h.key_len);
  put_i16(out + kIdxMaxKeys, h.max_keys);
  put_i32(out + kIdxFreeNodes, h.free_nodes);
  put_i32(out + kIdxNextNode, h.next_node);
  put_i16(out + kIdxInUse, h.in_use);
  put_i32(out + kIdxFirstLeaf, h.first_leaf);
  put_i32(out + kIdxLastLeaf, h.last_leaf);
}

IndexHeader decode_index_header(const std::uint8_t* in) {
  IndexHeader h;
  h.root = get_i32(in + kIdxRoot);
  h.key_len = get_i16(in + kIdxKeyLen);
  h.max_keys = get_i16(in + kIdxMaxKeys);
  h.free_nodes = get_i32(in + kIdxFreeNodes);
  h.next_node = get_i32(in + kIdxNextNode);
  h.in_use = get_i16(in + kIdxInUse);
  h.first_leaf = get_i32(in + kIdxFirstLeaf);
  h.last_leaf = get_i32(in + kIdxLastLeaf);
  return h;
}

}  // namespace logbook
