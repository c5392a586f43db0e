# A saddle: the hyperbolic paraboloid z = u^2 - v^2
u
v
0.8*(sqr(u)-sqr(v))
-1.000000
1.000000
-1.000000
1.000000
20
40
