# Run by CTest: every discovered case of the peer executable carries the labels WVncMP and peer.
if(wvncmp_peer_tests_TESTS)
  set_tests_properties(${wvncmp_peer_tests_TESTS} PROPERTIES LABELS "WVncMP;peer")
endif()
