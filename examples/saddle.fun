# A saddle: the hyperbolic paraboloid z = u^2 - v^2
0.55*u
0.55*v
0.6*(sqr(u)-sqr(v))
-1.000000
1.000000
-1.000000
1.000000
20
40
